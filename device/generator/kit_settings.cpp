// SPDX-License-Identifier: Apache-2.0
#include "kit_settings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "kit_error.h"
#include "normal_path.h"
#include "vanto_rules/cpu_numbers.h"
#include "vanto_rules/cpu_range.h"

namespace vanto::kit {
namespace {

constexpr std::string_view client_user_key = "VANTO_KIT_CLIENT_USER";
constexpr std::string_view client_group_key = "VANTO_KIT_CLIENT_GROUP";
constexpr std::string_view cpu_policies_key = "VANTO_KIT_CPU_POLICIES";
constexpr std::string_view gpu_node_key = "VANTO_KIT_GPU_NODE";
constexpr std::array<std::string_view, 4> keys = {client_user_key, client_group_key,
                                                  cpu_policies_key, gpu_node_key};
constexpr std::string_view keys_in_words =
    "VANTO_KIT_CLIENT_USER, VANTO_KIT_CLIENT_GROUP, VANTO_KIT_CPU_POLICIES, VANTO_KIT_GPU_NODE";

constexpr std::string_view blanks = " \t";

template <typename... Why>
[[noreturn]] void fail(const SettingLine& line, const Why&... why) {
  throw SettingsError(line.where, ": ", line.name, "=\"", line.value, "\": ", why...);
}

// "0-3 4-6 7": each word a policy's CPUs, a range or one CPU as vanto-ctl
// takes them, from CPU 0 up to the last one without a gap or an overlap.
std::vector<CpuPolicy> cpu_policies(const SettingLine& line) {
  std::vector<CpuPolicy> policies;
  int next_cpu = 0;
  std::string_view rest = line.value;
  for (;;) {
    const std::size_t start = rest.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(blanks), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    const rules::CpuRange range = rules::parse_cpu_range(word);
    switch (range.fault) {
      case rules::CpuRangeFault::none:
        break;
      case rules::CpuRangeFault::not_a_number:
      case rules::CpuRangeFault::not_a_range:
        fail(line, "\"", word, "\" is not a CPU number or a range A-B of them");
      case rules::CpuRangeFault::out_of_range:
        fail(line, word, " is outside the library's CPUs, 0 to ",
             std::to_string(rules::last_cpu_number));
      case rules::CpuRangeFault::backwards:
        fail(line, "the range ", word, " runs backwards");
    }
    if (range.first > next_cpu) {
      fail(line, "CPU ", std::to_string(next_cpu), " is in no policy");
    }
    if (range.first < next_cpu) {
      fail(line, "CPU ", std::to_string(range.first), " is in two policies");
    }
    next_cpu = range.last + 1;
    policies.push_back(CpuPolicy{.first_cpu = range.first, .last_cpu = range.last});
  }
  if (next_cpu <= rules::last_cpu_number) {
    fail(line, "CPU ", std::to_string(next_cpu), " is in no policy");
  }
  return policies;
}

// A user or group name as init and ueventd take it: one word.
std::string account_name(const SettingLine& line) {
  if (line.value.empty() || line.value.find_first_of(blanks) != std::string::npos) {
    fail(line, "a user or group name is one word");
  }
  return line.value;
}

std::string gpu_node(const SettingLine& line) {
  if (!line.value.starts_with("/sys/devices/") || !is_normal_path(line.value)) {
    fail(line,
         "the GPU node's own path is a normal path under /sys/devices/ (no \".\", \"..\" or "
         "empty component, no blank)");
  }
  return line.value;
}

}  // namespace

KitSettings read_settings(const std::string& path) {
  return parse_settings(path, read_setting_lines(path));
}

KitSettings parse_settings(const std::string& path, const std::vector<SettingLine>& lines) {
  std::array<const SettingLine*, keys.size()> found{};
  for (const SettingLine& line : lines) {
    const auto* const key = std::find(keys.begin(), keys.end(), line.name);
    if (key == keys.end()) {
      throw SettingsError(line.where, ": ", line.name, " is not a setting of the kit (",
                          keys_in_words, ")");
    }
    // The reader refuses a name set twice.
    found.at(static_cast<std::size_t>(key - keys.begin())) = &line;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (found.at(i) == nullptr) {
      throw SettingsError(path, ": does not set ", keys.at(i));
    }
  }
  const SettingLine& gpu_node_line = *found[3];
  return KitSettings{
      .client_user = account_name(*found[0]),
      .client_group = account_name(*found[1]),
      .cpu_policies = cpu_policies(*found[2]),
      .gpu_node = gpu_node(gpu_node_line),
      .gpu_node_where = gpu_node_line.where,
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
