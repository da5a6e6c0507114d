// SPDX-License-Identifier: Apache-2.0
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <iostream>
#include <string>

#include "number_argument.h"
#include "zel_vanto_secure.h"

#ifndef VANTO_LIBRARY_FILE
#error "VANTO_LIBRARY_FILE must name the library's file"
#endif

namespace vanto::ctl {
namespace {

constexpr std::int64_t max_cpu = ZEL_VANTO_SECURE_CPU_COUNT - 1;

CLI::Validator cpu_number() { return whole_number(0, max_cpu, "0 to 7"); }

CLI::Validator sixteen_bits() { return whole_number(0, 0xFFFF, "16 bits: 0 to 65535"); }

template <typename Number>
Number number_of(CLI::App& command, const std::string& name) {
  return command.get_option(name)->as<Number>();
}

bool flag_of(CLI::App& command, const std::string& name) {
  return command.get_option(name)->count() > 0;
}

// Declares a subcommand that adds one step each time it is given, so that
// several requests (even the same one twice) run in order in one process.
CLI::App* add_step_command(CLI::App& app, Invocation& invocation, const std::string& name,
                           const std::string& description,
                           std::function<Step(CLI::App&)> make_step) {
  CLI::App* const command = app.add_subcommand(name, description);
  command->immediate_callback();
  command->fallthrough();
  command->callback([&invocation, command, make_step = std::move(make_step)] {
    invocation.steps.push_back(make_step(*command));
  });
  return command;
}

void add_thread_command(CLI::App& app, Invocation& invocation, const std::string& name,
                        const std::string& description, ThreadSetting setting) {
  CLI::App* const command =
      add_step_command(app, invocation, name, description, [setting](CLI::App& given) {
        return thread_request(setting, number_of<std::uint16_t>(given, "TID"),
                              flag_of(given, "--release"));
      });
  command->add_option("TID", "thread id")->required()->transform(sixteen_bits());
  command->add_flag("--release")->description("take the setting away (needs no stamp)");
}

void add_request_commands(CLI::App& app, Invocation& invocation) {
  CLI::App* command = add_step_command(
      app, invocation, "cpu-boost", "Raise one CPU's boost (stamped)", [](CLI::App& given) {
        return cpu_boost_request(number_of<std::int16_t>(given, "CPU"),
                                 number_of<std::uint16_t>(given, "VALUE"));
      });
  command->add_option("CPU", "CPU number")->required()->transform(cpu_number());
  command->add_option("VALUE", "boost value")->required()->transform(sixteen_bits());

  command = add_step_command(
      app, invocation, "cpu-reset", "Reset one CPU's boost to 0",
      [](CLI::App& given) { return cpu_reset_request(number_of<std::int16_t>(given, "CPU")); });
  command->add_option("CPU", "CPU number")->required()->transform(cpu_number());

  command = add_step_command(
      app, invocation, "gpu-boost", "Raise the GPU setting (stamped)",
      [](CLI::App& given) { return gpu_boost_request(number_of<std::uint16_t>(given, "VALUE")); });
  command->add_option("VALUE", "GPU percentage")->required()->transform(sixteen_bits());

  add_step_command(app, invocation, "gpu-restore",
                   "Write back the GPU value this process captured at its first request",
                   [](CLI::App& /*given*/) { return gpu_restore_request(); });

  add_thread_command(app, invocation, "task-boost", "Grant a per-task boost to a thread (stamped)",
                     ThreadSetting::per_task_boost);
  add_thread_command(app, invocation, "low-latency", "Grant low latency to a thread (stamped)",
                     ThreadSetting::low_latency);
  add_thread_command(app, invocation, "pipeline", "Put a thread in the pipeline (stamped)",
                     ThreadSetting::pipeline);

  command = add_step_command(
      app, invocation, "raw", "Send a 32-bit value as given, stamp and all", [](CLI::App& given) {
        const auto value = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(number_of<std::int64_t>(given, "VALUE")));
        return raw_request(value, number_of<std::int16_t>(given, "CPU"),
                           number_of<std::int16_t>(given, "CODE"), flag_of(given, "--release"));
      });
  command->add_option("VALUE", "stamp and payload")
      ->required()
      ->transform(whole_number(INT32_MIN, UINT32_MAX, "32 bits: -2147483648 to 0xFFFFFFFF"));
  command->add_option("CPU", "CPU number")->required()->transform(cpu_number());
  command->add_option("CODE", "node code")
      ->required()
      ->transform(whole_number(INT16_MIN, INT16_MAX, "16 bits: -32768 to 32767"));
  command->add_flag("--release")->description("set the release argument");
}

void add_client_commands(CLI::App& app, Invocation& invocation) {
  CLI::App* const stamp = add_step_command(
      app, invocation, "stamp", "Print a freshly stamped value for PAYLOAD",
      [](CLI::App& given) { return PrintStamp{number_of<std::uint16_t>(given, "PAYLOAD")}; });
  stamp->add_option("PAYLOAD", "payload")->required()->transform(sixteen_bits());

  CLI::App* const sandbox = app.add_subcommand("sandbox", "Create or print a sandbox device tree");
  sandbox->require_subcommand(1);
  sandbox->fallthrough();
  CLI::App* const init = add_step_command(
      *sandbox, invocation, "init", "Create every node under DIR with its starting text",
      [](CLI::App& given) { return SandboxInit{given.get_option("DIR")->as<std::string>()}; });
  init->add_option("DIR", "sandbox directory")->required();
  CLI::App* const show = add_step_command(
      *sandbox, invocation, "show", "Print each node's path and content, one a line",
      [](CLI::App& given) { return SandboxShow{given.get_option("DIR")->as<std::string>()}; });
  show->add_option("DIR", "sandbox directory")->required();
}

// The first argument nothing took, told the way a person would say it.
std::string leftover_message(const Invocation& invocation, const std::string& leftover) {
  if (invocation.steps.empty() && (leftover.empty() || leftover.front() != '-')) {
    return "unknown subcommand \"" + leftover + "\"";
  }
  return "unexpected argument \"" + leftover + "\"";
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  CLI::App app{"Sends requests to the zel-vanto-secure library, as a trusted client does."};
  app.name("vanto-ctl");
  app.allow_extras();
  app.footer(
      "Several subcommands may follow one another; they run in order in one process, so that "
      "gpu-restore writes back what the first request of the run captured.\n"
      "Exit status: 0 when every request gave a result of 0 or more, 1 when one gave -1 or the "
      "library could not be loaded, 2 for a usage error.");

  Invocation invocation;
  invocation.library_file = VANTO_LIBRARY_FILE;
  std::string root;
  app.add_option("--library", invocation.library_file,
                 "library file to load (a bare name is looked up by the loader)")
      ->type_name("FILE")
      ->capture_default_str();
  CLI::Option* const root_option = app.add_option(
      "--root", root, "redirect every node path to DIR followed by the node's own path");
  root_option->type_name("DIR");
  add_request_commands(app, invocation);
  add_client_commands(app, invocation);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      return {std::nullopt, app.exit(error)};
    }
    std::cerr << "vanto-ctl: " << error.what() << " (see vanto-ctl --help)\n";
    return {std::nullopt, usage_error_status};
  }

  const std::vector<std::string> leftovers = app.remaining(true);
  if (!leftovers.empty()) {
    std::cerr << "vanto-ctl: " << leftover_message(invocation, leftovers.front())
              << " (see vanto-ctl --help)\n";
    return {std::nullopt, usage_error_status};
  }
  if (invocation.steps.empty()) {
    std::cerr << "vanto-ctl: a subcommand is required (see vanto-ctl --help)\n";
    return {std::nullopt, usage_error_status};
  }
  if (root_option->count() > 0) {
    invocation.root = root;
  }
  return {std::move(invocation), 0};
}

}  // namespace vanto::ctl
