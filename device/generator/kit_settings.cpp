// SPDX-License-Identifier: Apache-2.0
#include "kit_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <map>
#include <string>
#include <system_error>

#include "kit_error.h"
#include "zel_vanto_secure.h"

namespace vanto::kit {
namespace {

// Parses KEY=VALUE text into KitSettings and rejects whatever it cannot use. parse_settings first
// collects the raw values as views into its input, checks that no key is unknown, repeated or
// absent, and only then hands each value to its own checker, which copies or converts it. A fault
// at any step throws KitError, so a caller gets complete settings or none. policy_of later looks
// up the ranges checked here.
constexpr std::string_view client_user_key = "VANTO_KIT_CLIENT_USER";
constexpr std::string_view client_group_key = "VANTO_KIT_CLIENT_GROUP";
constexpr std::string_view cpu_policies_key = "VANTO_KIT_CPU_POLICIES";
constexpr std::string_view gpu_node_key = "VANTO_KIT_GPU_NODE";
constexpr std::array<std::string_view, 4> keys = {client_user_key, client_group_key,
                                                  cpu_policies_key, gpu_node_key};

// The carriage return lets files with CRLF line ends parse; the newline is absent because
// parse_settings has already split on it.
constexpr std::string_view blanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

template <typename... Why>
[[noreturn]] void fail(std::string_view key, std::string_view value, const Why&... why) {
  throw KitError(key, "=\"", value, "\": ", why...);
}

int cpu_number(std::string_view text, std::string_view value) {
  int cpu = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cpu);
  // from_chars stops at the first character it cannot use, so "3x" parses as 3 with end short of
  // the text; comparing end rejects it.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    fail(cpu_policies_key, value, "\"", text, "\" is not a CPU number");
  }
  if (cpu >= ZEL_VANTO_SECURE_CPU_COUNT) {
    fail(cpu_policies_key, value, "CPU ", std::to_string(cpu), " is past the library's last CPU, ",
         std::to_string(ZEL_VANTO_SECURE_CPU_COUNT - 1));
  }
  return cpu;
}

// "0-3 4-6 7": each word a policy's CPUs, a range or one CPU, from CPU 0 up
// to the last one without a gap or an overlap.
std::vector<CpuPolicy> cpu_policies(std::string_view value) {
  std::vector<CpuPolicy> policies;
  // The lowest CPU not yet covered. Each word must start exactly here, which rules out gaps,
  // overlaps and unordered ranges with one number.
  int next_cpu = 0;
  std::string_view rest = value;
  while (!(rest = trimmed(rest)).empty()) {
    // The last word has no blank after it: find_first_of gives npos, and min turns that into the
    // rest's length, which remove_prefix needs.
    const std::size_t end = std::min(rest.find_first_of(blanks), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    const std::size_t dash = word.find('-');
    CpuPolicy policy;
    // For "4-6" dash is 1, giving 4 and 6. Without a dash, substr(0, npos) is the whole word, so
    // "7" becomes the policy 7 to 7.
    policy.first_cpu = cpu_number(word.substr(0, dash), value);
    policy.last_cpu = dash == std::string_view::npos ? policy.first_cpu
                                                     : cpu_number(word.substr(dash + 1), value);
    if (policy.last_cpu < policy.first_cpu) {
      fail(cpu_policies_key, value, "the range ", word, " runs backwards");
    }
    // After "0-3" next_cpu is 4: a following "5-7" leaves CPU 4 out, and a following "3-7" claims
    // CPU 3 again.
    if (policy.first_cpu > next_cpu) {
      fail(cpu_policies_key, value, "CPU ", std::to_string(next_cpu), " is in no policy");
    }
    if (policy.first_cpu < next_cpu) {
      fail(cpu_policies_key, value, "CPU ", std::to_string(policy.first_cpu),
           " is in two policies");
    }
    next_cpu = policy.last_cpu + 1;
    policies.push_back(policy);
  }
  // The loop sees only gaps before a word; this catches CPUs missing at the end, and an empty
  // value, which leaves next_cpu at 0.
  if (next_cpu < ZEL_VANTO_SECURE_CPU_COUNT) {
    fail(cpu_policies_key, value, "CPU ", std::to_string(next_cpu), " is in no policy");
  }
  return policies;
}

// A user or group name as init and ueventd take it: one word.
std::string account_name(std::string_view key, std::string_view value) {
  // The name becomes one field of a blank-separated line in the generated files, where a blank
  // inside it would shift the later fields.
  if (value.empty() || value.find_first_of(blanks) != std::string_view::npos) {
    fail(key, value, "a user or group name is one word");
  }
  return std::string(value);
}

std::string gpu_node(std::string_view value) {
  if (!value.starts_with("/sys/devices/") ||
      value.find_first_of(blanks) != std::string_view::npos) {
    fail(gpu_node_key, value, "the GPU node's own path lies under /sys/devices/");
  }
  return std::string(value);
}

}  // namespace

KitSettings parse_settings(std::string_view text) {
  std::map<std::string_view, std::string_view> values;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trimmed(text.substr(0, end));
    // On a last line without a newline end equals text.size(), and end + 1 would remove more than
    // is left.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    const std::size_t equals = line.find('=');
    const std::string_view key = trimmed(line.substr(0, equals));
    // Without an equals sign key is the whole line, so a bare known key would pass the search; the
    // npos test rejects it.
    if (equals == std::string_view::npos ||
        std::find(keys.begin(), keys.end(), key) == keys.end()) {
      throw KitError("\"", line, "\" sets no setting of the kit");
    }
    // Only the first equals sign splits the line, so a value may hold more of them. emplace leaves
    // an existing entry alone and reports it, which exposes the repeat.
    if (!values.emplace(key, trimmed(line.substr(equals + 1))).second) {
      throw KitError(key, " is set twice");
    }
  }
  for (const std::string_view key : keys) {
    if (!values.contains(key)) {
      throw KitError("the settings lack ", key);
    }
  }
  return KitSettings{
      .client_user = account_name(client_user_key, values[client_user_key]),
      .client_group = account_name(client_group_key, values[client_group_key]),
      .cpu_policies = cpu_policies(values[cpu_policies_key]),
      .gpu_node = gpu_node(values[gpu_node_key]),
  };
}

// The reference points into settings, which must outlive it. A CPU outside the ranges, such as -1,
// throws.
const CpuPolicy& policy_of(const KitSettings& settings, int cpu) {
  for (const CpuPolicy& policy : settings.cpu_policies) {
    if (cpu >= policy.first_cpu && cpu <= policy.last_cpu) {
      return policy;
    }
  }
  throw KitError("CPU ", std::to_string(cpu), " is in no policy");
}

}  // namespace vanto::kit
