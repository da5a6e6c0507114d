// SPDX-License-Identifier: Apache-2.0
#include "subcommand_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "escaped_text.h"
#include "given_arguments.h"
#include "number_argument.h"
#include "request.h"
#include "sandbox.h"
#include "vanto_rules/cpu_numbers.h"
#include "zel_vanto_secure.h"

namespace vanto::ctl {
namespace {

std::int16_t cpu_number(const GivenArguments& given) {
  return static_cast<std::int16_t>(
      given.number("CPU", 0, rules::last_cpu_number, rules::cpu_range_in_words.c_str()));
}

// The CPUs a request goes to: one number, a range "A-B" of them, or "all".
std::vector<std::int16_t> cpu_numbers(const GivenArguments& given) {
  const std::string& word = given.text("CPU");
  std::int64_t first = 0;
  std::int64_t last = rules::last_cpu_number;
  // A dash after the first byte splits a range; a leading one is a sign.
  if (const std::size_t dash = word.find('-', 1); word != "all" && dash != std::string::npos) {
    const std::optional<std::int64_t> from = parse_whole_number(word.substr(0, dash));
    const std::optional<std::int64_t> to = parse_whole_number(word.substr(dash + 1));
    if (!from || !to) {
      given.refuse("CPU: \"" + shown_word(word) +
                   "\" is not a number, a range such as 0-3, or all (decimal or 0x hex)");
    }
    if (*from < 0 || *to > rules::last_cpu_number) {
      given.refuse("CPU: " + shown_word(word) + " is out of range (" +
                   rules::cpu_range_in_words.c_str() + ")");
    }
    if (*from > *to) {
      given.refuse("CPU: " + shown_word(word) + " names no CPU (the range's first CPU goes first)");
    }
    first = *from;
    last = *to;
  } else if (word != "all") {
    first = last = cpu_number(given);
  }
  std::vector<std::int16_t> cpus;
  for (std::int64_t cpu = first; cpu <= last; ++cpu) {
    cpus.push_back(static_cast<std::int16_t>(cpu));
  }
  return cpus;
}

// One request per CPU given, made by make_request.
template <typename MakeRequest>
Step cpu_requests(const GivenArguments& given, MakeRequest make_request) {
  std::vector<Request> requests;
  for (const std::int16_t cpu : cpu_numbers(given)) {
    requests.push_back(make_request(cpu));
  }
  if (requests.size() == 1) {
    return std::move(requests.front());
  }
  return RequestSeries{std::move(requests)};
}

// A value that the library writes to a value node exactly as given.
std::int16_t node_value(const GivenArguments& given) {
  const auto value = static_cast<std::int16_t>(
      given.number("VALUE", INT16_MIN, INT16_MAX,
                   "-32768 to 32767: the library reads the payload as a signed 16-bit number"));
  if (value == 0) {
    given.refuse("VALUE: the library refuses 0 (a payload of 0 writes nothing)");
  }
  return value;
}

std::int16_t thread_id(const GivenArguments& given) {
  return static_cast<std::int16_t>(given.number(
      "TID", 1, INT16_MAX, "1 to 32767: a larger thread id cannot travel in the 16-bit payload"));
}

std::int16_t int16_argument(const GivenArguments& given, const std::string& name) {
  return static_cast<std::int16_t>(given.number(name, INT16_MIN, INT16_MAX, "-32768 to 32767"));
}

constexpr rules::CpuRangeText cpu_argument_help{"CPU number, ", " to "};
// The CPU of cpu-boost and cpu-reset, which also take ranges and all.
Argument cpu_set_argument() {
  static const std::string help =
      std::string(cpu_argument_help.c_str()) + ", a range such as 0-3, or all";
  return {"CPU", help.c_str()};
}
const Argument dir_argument{"DIR", "the sandbox's directory", true};
const Flag json_flag{"--json", "print the report as one JSON document"};

Subcommand thread_subcommand(const char* name, const char* description, ThreadSetting setting) {
  return {name,
          description,
          {{"TID", "thread id, 1 to 32767"}},
          {{"--release", "take the setting away (needs no stamp)"}},
          [setting](const GivenArguments& given) {
            return thread_request(setting, thread_id(given), given.flag("--release"));
          }};
}

std::vector<Subcommand> make_subcommands() {
  return {
      {"cpu-boost",
       std::string("Raise the boost of CPU ") + rules::cpu_range_in_figures.c_str() +
           " to VALUE (stamped).",
       {cpu_set_argument(), {"VALUE", "boost value, -32768 to 32767 but not 0"}},
       {},
       [](const GivenArguments& given) {
         const std::int16_t value = node_value(given);
         return cpu_requests(given,
                             [value](std::int16_t cpu) { return cpu_boost_request(cpu, value); });
       }},
      {"cpu-reset",
       "Write 0 to the CPU's boost node (needs no stamp).",
       {cpu_set_argument()},
       {},
       [](const GivenArguments& given) {
         return cpu_requests(given, [](std::int16_t cpu) { return cpu_reset_request(cpu); });
       }},
      {"gpu-boost",
       "Raise the GPU percentage to VALUE (stamped).",
       {{"VALUE", "GPU percentage, -32768 to 32767 but not 0"}},
       {},
       [](const GivenArguments& given) { return gpu_boost_request(node_value(given)); }},
      {"gpu-restore",
       "Write back the GPU value this run captured (needs no stamp).\n"
       "The library captures the GPU node's value at the first request of a process, so the\n"
       "request to restore goes in the same run as the requests before it.",
       {},
       {},
       [](const GivenArguments& /*given*/) { return gpu_restore_request(); }},
      thread_subcommand("task-boost", "Grant a per-task boost to thread TID (stamped).",
                        ThreadSetting::high_cpu_util_boost),
      thread_subcommand("low-latency", "Grant low latency to thread TID (stamped).",
                        ThreadSetting::low_latency_boost),
      thread_subcommand("pipeline", "Put thread TID in the pipeline (stamped).",
                        ThreadSetting::thread_pipeline),
      {"raw",
       "Send a 32-bit VALUE as given, stamp and all (stale or forged stamps).\n"
       "Any CPU number and code go out unchecked; the line tells what the library returned.",
       {{"VALUE", "stamp and payload, -2147483648 to 0xFFFFFFFF"},
        {"CPU", "CPU number, -32768 to 32767"},
        {"CODE", "node code, -32768 to 32767"}},
       {{"--release", "set the release argument"}},
       [](const GivenArguments& given) {
         const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(
             given.number("VALUE", INT32_MIN, UINT32_MAX, "32 bits: -2147483648 to 0xFFFFFFFF")));
         return raw_request(value, int16_argument(given, "CPU"), int16_argument(given, "CODE"),
                            given.flag("--release"));
       }},
      {"stamp",
       "Print a freshly stamped value for PAYLOAD, for raw and for scripts.\n"
       "Needs no library; the stamp is fresh for the window --version gives.",
       {{"PAYLOAD", "payload, 16 bits: -32768 to 65535"}},
       {},
       [](const GivenArguments& given) {
         return PrintStamp{static_cast<std::uint16_t>(
             given.number("PAYLOAD", INT16_MIN, UINT16_MAX, "16 bits: -32768 to 65535"))};
       }},
      {"check",
       "Check the device for the library, writing nothing.\n"
       "Every node must exist and open write-only (it is opened and closed, but only where\n"
       "access() says this process may write it: outside the client's SELinux domain the policy\n"
       "forbids the open), the GPU node must read as a number the library can capture, and a\n"
       "fresh stamp of this build must pass the loaded library's get_tid. Each node's line also\n"
       "gives its real path, owner, mode and SELinux label against the device kit's, and on\n"
       "EACCES whether the mode or SELinux refused. Then a line for the domain check runs in,\n"
       "one for the stamp and a summary.",
       {},
       {json_flag},
       [](const GivenArguments& given) { return CheckNodes{given.flag("--json")}; }},
      {"status",
       "Print what every node holds now, one a line, writing nothing.\n"
       "The real nodes, or with --root those of a sandbox. Each line holds the node's own path, a\n"
       "tab, and its first 4096 bytes quoted with C escapes, or what stands there instead:\n"
       "write-only (a node that grants no one a read is not opened), missing, a directory, a\n"
       "FIFO, a device, unreadable. Nothing blocks.",
       {},
       {json_flag},
       [](const GivenArguments& given) { return ShowStatus{given.flag("--json")}; }},
      {"sandbox init",
       "Create a sandbox device under DIR, every node with its starting text.\n"
       "DIR must be new, empty or a sandbox already, and never /. The nodes of a sandbox are kept\n"
       "as they are unless --reset is given; no symlink below DIR is ever followed.",
       {dir_argument},
       {{"--reset", "put every node back to its starting text"}},
       [](const GivenArguments& given) {
         const std::string& dir = given.text("DIR");
         if (const std::string refusal = sandbox_refusal(dir); !refusal.empty()) {
           given.refuse(refusal);
         }
         return SandboxInit{dir, given.flag("--reset")};
       }},
      {"sandbox show",
       "Print each node under DIR, one a line.\n"
       "Each line holds the node's own path, a tab, and its first 4096 bytes quoted with C\n"
       "escapes, or what stands there instead: missing, a directory, a FIFO, a device,\n"
       "unreadable. Nothing blocks and nothing is written.",
       {dir_argument},
       {json_flag},
       [](const GivenArguments& given) {
         const std::string& dir = given.text("DIR");
         if (dir.empty()) {
           given.refuse("DIR is empty, which would mean the real nodes; name the sandbox");
         }
         return SandboxShow{dir, given.flag("--json")};
       }},
  };
}

std::vector<SubcommandGroup> make_groups() {
  return {{"sandbox",
           "Create or print a sandbox device: a directory holding every node of the library at "
           "its own path, as plain files.",
           "sandbox init|show DIR"}};
}

}  // namespace

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> all = make_subcommands();
  return all;
}

const std::vector<SubcommandGroup>& subcommand_groups() {
  static const std::vector<SubcommandGroup> all = make_groups();
  return all;
}

const Subcommand* find_subcommand(const std::string& name) {
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name == name) {
      return &subcommand;
    }
  }
  return nullptr;
}

const SubcommandGroup* find_group(const std::string& name) {
  for (const SubcommandGroup& group : subcommand_groups()) {
    if (group.name == name) {
      return &group;
    }
  }
  return nullptr;
}

std::string group_actions(const SubcommandGroup& group, const std::string& last_joint) {
  const std::string prefix = group.name + " ";
  std::vector<std::string> actions;
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name.rfind(prefix, 0) == 0) {
      actions.push_back(subcommand.name.substr(prefix.size()));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const bool last = i + 1 == actions.size();
    text += (i == 0 ? "" : last ? " " + last_joint + " " : ", ") + actions[i];
  }
  return text;
}

}  // namespace vanto::ctl
