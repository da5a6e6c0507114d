// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's subcommands: each one's name, what it does, the arguments and
// flags it takes, and the step it makes of what CLI11 read for it; and the
// command line declared to CLI11 from them.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"

namespace vanto::ctl {

inline constexpr const char* program_name = "vanto-ctl";

// The word that asks for a help page: "help", "help cpu-boost",
// "help sandbox init".
inline constexpr const char* help_subcommand = "help";

struct Argument {
  const char* name = nullptr;
  const char* help = nullptr;
  bool is_text = false;  // a directory or a request, which may be called anything
  bool many = false;     // takes every word left
};

// A flag, or with a type name an option that takes one value.
struct Flag {
  const char* name = nullptr;
  const char* help = nullptr;
  const char* value_type = nullptr;
};

struct Subcommand {
  std::string name;  // "cpu-boost", or "sandbox init" for an action of a group
  // Its first line stands in the overview of them all, the rest on its page.
  std::string description;
  std::vector<Argument> arguments;
  std::vector<Flag> flags;
  // Sends requests to the library, and so may go in a batch.
  bool is_request = false;
  std::function<Step(const CLI::App&)> make_step;
};

// In the order the help lists them.
const std::vector<Subcommand>& subcommands();

// Nothing when no subcommand has that name.
const Subcommand* find_subcommand(const std::string& name);

// vanto-ctl's own options on the top app, and below it one app per
// subcommand (the actions of a group below the group's app), each with its
// arguments, flags and help page.
std::unique_ptr<CLI::App> make_command_apps();

// The name of the subcommand that app reads, as its help is asked for
// ("sandbox init"); empty for vanto-ctl's own.
std::string topic_of(const CLI::App& app);

}  // namespace vanto::ctl
