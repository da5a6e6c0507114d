// SPDX-License-Identifier: Apache-2.0
#include "subcommand_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cpu_range_text.h"
#include "escaped_text.h"
#include "request.h"
#include "sandbox.h"
#include "stamp_timing_text.h"
#include "vanto_rules/cpu_range.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"

#ifndef VANTO_LIBRARY_FILE
#error "VANTO_LIBRARY_FILE must name the library's file"
#endif
#ifndef VANTO_VERSION
#error "VANTO_VERSION must give the project's version"
#endif

namespace vanto::ctl {
namespace {

[[noreturn]] void refuse(const CLI::App& app, const std::string& message) {
  throw UsageError(message, topic_of(app));
}

const std::string& word(const CLI::App& app, const char* name) {
  return app.get_option(name)->results().front();
}

bool flag(const CLI::App& app, const char* name) { return app.count(name) > 0; }

// The argument as a number from min to max; range says what fits.
std::int64_t number(const CLI::App& app, const char* name, std::int64_t min, std::int64_t max,
                    const std::string& range) {
  const std::string& given = word(app, name);
  const std::optional<std::int64_t> value = parse_whole_number(given);
  if (!value) {
    refuse(app, std::string(name) + ": \"" + shown_word(given) +
                    "\" is not a number (decimal or 0x hex)");
  }
  if (*value < min || *value > max) {
    refuse(app, std::string(name) + ": " + shown_word(given) + " is out of range (" + range + ")");
  }
  return *value;
}

// The CPUs a CPU word names: one number, a range "A-B" of them, or "all".
rules::CpuRange cpu_span(const CLI::App& app) {
  const std::string& given = word(app, "CPU");
  const rules::CpuRange range = rules::parse_cpu_range(given);
  const std::string shown = shown_word(given);
  switch (range.fault) {
    case rules::CpuRangeFault::none:
      break;
    case rules::CpuRangeFault::not_a_number:
      refuse(app, "CPU: \"" + shown + "\" is not a number (decimal or 0x hex)");
    case rules::CpuRangeFault::not_a_range:
      refuse(app, "CPU: \"" + shown +
                      "\" is not a number, a range such as 0-3, or all (decimal or 0x hex)");
    case rules::CpuRangeFault::out_of_range:
      refuse(app, "CPU: " + shown + " is out of range (" + cpu_range_text(" to ") + ")");
    case rules::CpuRangeFault::backwards:
      refuse(app, "CPU: " + shown + " names no CPU (the range's first CPU goes first)");
  }
  return range;
}

// One request per CPU given, made by make_request.
template <typename MakeRequest>
Step cpu_requests(const CLI::App& app, MakeRequest make_request) {
  const rules::CpuRange span = cpu_span(app);
  RequestSeries series;
  for (std::int32_t cpu = span.first; cpu <= span.last; ++cpu) {
    series.requests.push_back(make_request(static_cast<std::int16_t>(cpu)));
  }
  return series;
}

// A value that the library writes to a value node exactly as given.
std::int16_t node_value(const CLI::App& app) {
  const auto value = static_cast<std::int16_t>(
      number(app, "VALUE", INT16_MIN, INT16_MAX,
             "-32768 to 32767: the library reads the payload as a signed 16-bit number"));
  if (value == 0) {
    refuse(app, "VALUE: the library refuses 0 (a payload of 0 writes nothing)");
  }
  return value;
}

std::int16_t int16_argument(const CLI::App& app, const char* name) {
  return static_cast<std::int16_t>(number(app, name, INT16_MIN, INT16_MAX, "-32768 to 32767"));
}

// The CPU of cpu-boost and cpu-reset, which also take ranges and all.
Argument cpu_set_argument() {
  static const std::string help =
      "CPU number, " + cpu_range_text(" to ") + ", a range such as 0-3, or all";
  return {"CPU", help.c_str()};
}
const Argument dir_argument{"DIR", "the sandbox's directory", true};
const Flag json_flag{"--json", "print the report as one JSON document"};
const Flag for_flag{"--for",
                    "with --service: the service holds the request MS milliseconds, and\n"
                    "vanto-ctl waits for its end; without --for, until vanto-ctl is stopped",
                    "MS"};

// A raising request's step, held MS milliseconds by the service when --for is
// given.
std::function<Step(const CLI::App&)> lasting(std::function<Step(const CLI::App&)> make_step) {
  return [make_step = std::move(make_step)](const CLI::App& app) {
    Step step = make_step(app);
    if (app.count("--for") > 1) {
      refuse(app, "--for given twice");
    }
    if (app.count("--for") == 1) {
      const auto duration = static_cast<std::uint32_t>(number(
          app, "--for", 1, UINT32_MAX,
          "1 to 4294967295 milliseconds; without --for the request lasts until vanto-ctl stops"));
      for (Request& request : std::get<RequestSeries>(step).requests) {
        request.duration_ms = duration;
      }
    }
    return step;
  };
}

Subcommand thread_subcommand(const char* name, const char* description, ThreadSetting setting) {
  return {name,
          description,
          {{"TID", "thread id, 1 to 32767"}},
          {{"--release", "take the setting away (needs no stamp)"}, for_flag},
          true,
          lasting([setting](const CLI::App& app) -> Step {
            const auto thread_id = static_cast<std::int16_t>(
                number(app, "TID", 1, INT16_MAX,
                       "1 to 32767: a larger thread id cannot travel in the 16-bit payload"));
            return RequestSeries{{thread_request(setting, thread_id, flag(app, "--release"))}};
          })};
}

std::vector<Subcommand> make_subcommands() {
  return {
      {"cpu-boost",
       "Raise the boost of CPU " + cpu_range_text("-") + " to VALUE (stamped).",
       {cpu_set_argument(), {"VALUE", "boost value, -32768 to 32767 but not 0"}},
       {for_flag},
       true,
       lasting([](const CLI::App& app) {
         const std::int16_t value = node_value(app);
         return cpu_requests(app,
                             [value](std::int16_t cpu) { return cpu_boost_request(cpu, value); });
       })},
      {"cpu-reset",
       "Write 0 to the CPU's boost node (needs no stamp).",
       {cpu_set_argument()},
       {},
       true,
       [](const CLI::App& app) {
         return cpu_requests(app, [](std::int16_t cpu) { return cpu_reset_request(cpu); });
       }},
      {"gpu-boost",
       "Raise the GPU percentage to VALUE (stamped).",
       {{"VALUE", "GPU percentage, -32768 to 32767 but not 0"}},
       {for_flag},
       true,
       lasting([](const CLI::App& app) -> Step {
         return RequestSeries{{gpu_boost_request(node_value(app))}};
       })},
      {"gpu-restore",
       "Write back the GPU value this run captured (needs no stamp).\n"
       "The library captures the GPU node's value at the first request of a process, so the\n"
       "restore goes in one batch with the requests before it:\n"
       "vanto-ctl batch \"gpu-boost 90\" gpu-restore. Alone, it is not sent.",
       {},
       {},
       true,
       [](const CLI::App& /*app*/) -> Step { return RequestSeries{{gpu_restore_request()}}; }},
      thread_subcommand("task-boost", "Grant a per-task boost to thread TID (stamped).",
                        {"per-task boost", ZEL_VANTO_SECURE_CODE_HIGH_CPU_UTIL_BOOST}),
      thread_subcommand("low-latency", "Grant low latency to thread TID (stamped).",
                        {"low latency", ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST}),
      thread_subcommand("pipeline", "Put thread TID in the pipeline (stamped).",
                        {"pipeline", ZEL_VANTO_SECURE_CODE_THREAD_PIPELINE}),
      {"raw",
       "Send a 32-bit VALUE as given, stamp and all (stale or forged stamps).\n"
       "Any CPU number and code go out unchecked; the line tells what the library returned.",
       {{"VALUE", "stamp and payload, -2147483648 to 0xFFFFFFFF"},
        {"CPU", "CPU number, -32768 to 32767"},
        {"CODE", "node code, -32768 to 32767"}},
       {{"--release", "set the release argument"}},
       true,
       [](const CLI::App& app) -> Step {
         const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(
             number(app, "VALUE", INT32_MIN, UINT32_MAX, "32 bits: -2147483648 to 0xFFFFFFFF")));
         return RequestSeries{{raw_request(value, int16_argument(app, "CPU"),
                                           int16_argument(app, "CODE"), flag(app, "--release"))}};
       }},
      {"batch",
       "Send several requests in order from one process.\n"
       "Each REQUEST is one argument holding a request's words, as \"gpu-boost 90\"; with no\n"
       "REQUEST, they are read from standard input, one a line (empty lines and lines that\n"
       "start with # are skipped). Every request is read before the first is sent. A GPU\n"
       "restore needs its raise in the same batch, since the capture lives in the process.\n"
       "With --service the batch's requests go over one connection and are held together.",
       {{"REQUEST", "a request's subcommand and its arguments", true, true}},
       {},
       false,
       [](const CLI::App& app) { return read_batch(app.get_option("REQUEST")->results()); }},
      {"requests",
       "List the boost service's active requests (with --service).\n"
       "One line per request of every client: its id, the client's pid and uid, the node (by\n"
       "the library's name of it), the CPU of a CPU boost, the value (a thread id for a thread\n"
       "setting) and the time left, or until released.",
       {},
       {json_flag},
       false,
       [](const CLI::App& app) -> Step { return ListRequests{flag(app, "--json")}; }},
      {"stamp",
       "Print a freshly stamped value for PAYLOAD, for raw and for scripts.\n"
       "Needs no library; the stamp is fresh for the window --version gives.",
       {{"PAYLOAD", "payload, 16 bits: -32768 to 65535"}},
       {},
       false,
       [](const CLI::App& app) -> Step {
         return PrintStamp{static_cast<std::uint16_t>(
             number(app, "PAYLOAD", INT16_MIN, UINT16_MAX, "16 bits: -32768 to 65535"))};
       }},
      {"check",
       "Check the device for the library, writing nothing.\n"
       "Every node must exist and open write-only (it is opened and closed, but only where\n"
       "access() says this process may write it: outside the client's SELinux domain the policy\n"
       "forbids the open), the GPU node must read as a number the library can capture, and a\n"
       "fresh stamp of this build must pass the loaded library's get_tid. Apart from being\n"
       "ready for the library, each node's line says whether its real path, owner, mode and\n"
       "SELinux label differ from the device kit's, and on EACCES whether the mode or SELinux\n"
       "refused. Then a line for the process (its user and SELinux domain), one for the stamp\n"
       "and a summary. vanto-node-check runs the same check.",
       {},
       {json_flag},
       false,
       [](const CLI::App& app) -> Step { return CheckNodes{flag(app, "--json")}; }},
      {"status",
       "Print what every node holds now, one a line, writing nothing.\n"
       "The real nodes, or with --root those of a sandbox. Each line holds the node's own path, a\n"
       "tab, and its first 4096 bytes quoted with C escapes, or what stands there instead:\n"
       "write-only (a node that grants no one a read is not opened), missing, a directory, a\n"
       "FIFO, a device, unreadable. Nothing blocks. A summary line ends the listing.",
       {},
       {json_flag},
       false,
       [](const CLI::App& app) -> Step {
         return ShowNodes{std::nullopt, flag(app, "--json")};
       }},
      {"sandbox init",
       "Create a sandbox device under DIR, every node with its starting text.\n"
       "DIR must be new, empty or a sandbox already, and never /. The nodes of a sandbox are kept\n"
       "as they are unless --reset is given; no symlink below it is ever followed.",
       {dir_argument},
       {{"--reset", "put every node back to its starting text"}},
       false,
       [](const CLI::App& app) -> Step {
         const std::string& dir = word(app, "DIR");
         if (const std::string refusal = sandbox_refusal(dir); !refusal.empty()) {
           refuse(app, refusal);
         }
         return SandboxInit{dir, flag(app, "--reset")};
       }},
      {"sandbox show",
       "Print each node under DIR, one a line.\n"
       "Each line holds the node's own path, a tab, and its first 4096 bytes quoted with C\n"
       "escapes, or what stands there instead: missing, a directory, a FIFO, a device,\n"
       "unreadable. Nothing blocks and nothing is written.",
       {dir_argument},
       {json_flag},
       false,
       [](const CLI::App& app) -> Step {
         const std::string& dir = word(app, "DIR");
         if (dir.empty()) {
           refuse(app, "DIR is empty, which would mean the real nodes; name the sandbox");
         }
         return ShowNodes{dir, flag(app, "--json")};
       }},
  };
}

// A word that names no subcommand of its own but a group of them, whose
// actions follow it: "sandbox" for "sandbox init" and "sandbox show".
struct SubcommandGroup {
  const char* name;
  const char* description;
};

constexpr std::array<SubcommandGroup, 1> subcommand_groups{
    {{"sandbox",
      "Create or print a sandbox device: a directory holding every node of the library "
      "at its own path, as plain files."}}};

std::string version_text() {
  return std::string(program_name) + " " + VANTO_VERSION + "\n" +
         stamp_timing_text({VANTO_STAMP_TICK_US, VANTO_STAMP_PERIOD, VANTO_STAMP_WRAP_HIGH,
                            VANTO_STAMP_WRAP_LOW, VANTO_STAMP_WINDOW});
}

void declare_own_options(CLI::App& top) {
  top.set_version_flag("-V,--version", version_text(), "print the version and the stamp timing");
  // Each given twice is refused in vanto-ctl's words, after any help asked for.
  top.add_option("--library")
      ->description(std::string("library to load (default ") + VANTO_LIBRARY_FILE +
                    ";\na bare name is looked up by the loader)")
      ->type_name("FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  top.add_option("--root")
      ->description(
          "redirect every node to DIR followed by the node's own path,\nas in a sandbox that "
          "sandbox init made (DIR must exist)")
      ->type_name("DIR")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  top.add_option("--service")
      ->description(
          "send the requests through the boost service at the socket PATH,\nwhich holds "
          "them while vanto-ctl runs (not with --root or --library)")
      ->type_name("PATH")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  top.add_flag("--show")
      ->description("print the request's node after each request")
      ->disable_flag_override();
}

void declare_subcommand(CLI::App& top, const Subcommand& subcommand) {
  CLI::App* parent = &top;
  std::string name = subcommand.name;
  if (const std::size_t space = name.find(' '); space != std::string::npos) {
    // The group's app, made when its first action is added.
    const std::string group = name.substr(0, space);
    name = name.substr(space + 1);
    const std::vector<CLI::App*> made =
        top.get_subcommands([&group](const CLI::App* app) { return app->get_name() == group; });
    parent =
        !made.empty()
            ? made.front()
            : top.add_subcommand(
                  group,
                  std::ranges::find(subcommand_groups, group, &SubcommandGroup::name)->description);
  }
  const std::string& description = subcommand.description;
  const std::size_t line_end = description.find('\n');
  CLI::App& app = *parent->add_subcommand(name, description.substr(0, line_end));
  if (line_end != std::string::npos) {
    app.footer(description.substr(line_end + 1));
  }
  for (const Argument& argument : subcommand.arguments) {
    CLI::Option* const option = app.add_option(argument.name, argument.help)->type_name("");
    if (argument.many) {
      option->expected(-1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
      option->required();
    }
  }
  for (const Flag& flag : subcommand.flags) {
    if (flag.value_type != nullptr) {
      app.add_option(flag.name, flag.help)
          ->type_name(flag.value_type)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
      app.add_flag(flag.name, flag.help)->disable_flag_override();
    }
  }
}

}  // namespace

// Built at the first call and never changed afterwards, so references and the pointers from
// find_subcommand stay valid until the program's statics are destroyed.
const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> all = make_subcommands();
  return all;
}

const Subcommand* find_subcommand(const std::string& name) {
  const auto found = std::ranges::find(subcommands(), name, &Subcommand::name);
  return found != subcommands().end() ? &*found : nullptr;
}

std::string topic_of(const CLI::App& app) {
  std::string topic;
  for (const CLI::App* at = &app; at->get_parent() != nullptr; at = at->get_parent()) {
    topic.insert(0, topic.empty() ? at->get_name() : at->get_name() + " ");
  }
  return topic;
}

std::unique_ptr<CLI::App> make_command_apps() {
  auto top = std::make_unique<CLI::App>(
      "Sends requests to the zel-vanto-secure library, as a trusted client does.", program_name);
  top->get_formatter()->label("Positionals", "Arguments");
  top->get_formatter()->label("REQUIRED", "");
  top->get_formatter()->column_width(32);
  // Inherited by every subcommand: vanto-ctl tells what was not understood.
  top->allow_extras();
  top->require_subcommand(0, 1);
  top->set_help_flag("-h,--help", "print this help and exit");
  declare_own_options(*top);
  for (const Subcommand& subcommand : subcommands()) {
    declare_subcommand(*top, subcommand);
  }
  CLI::App& help = *top->add_subcommand(help_subcommand, "Print the help page of a subcommand.");
  help.add_option("SUBCOMMAND", "a subcommand, or a group and its action")
      ->type_name("")
      ->expected(-1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // Set after the subcommands, which would inherit it.
  top->footer(
      "Numbers are decimal or 0x hex. -- ends the options of vanto-ctl or of a subcommand.\n"
      "One subcommand a run; batch sends several requests from one process. A request's line\n"
      "goes to standard output when the library wrote the node, to standard error when it\n"
      "returned -1.\n\n"
      "Exit status: 0 when every step succeeded; 1 when a request gave -1 or the service\n"
      "refused it, check, status or sandbox show found a fault, the library or the service\n"
      "could not be reached or the output could not be written; 2 for a usage error, in which\n"
      "case nothing was sent, created or changed.\n\n"
      "Each subcommand has a help page of its own: vanto-ctl SUBCOMMAND --help, or\n"
      "vanto-ctl help SUBCOMMAND.");
  return top;
}

}  // namespace vanto::ctl
