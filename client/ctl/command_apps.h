// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's command line declared to CLI11: vanto-ctl's own options on the
// top app, and below it one app per subcommand of the table (the actions of a
// group below the group's app), each with its arguments, flags and help page.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>

namespace vanto::ctl {

inline constexpr const char* program_name = "vanto-ctl";

// The word that asks for a help page: "help", "help cpu-boost",
// "help sandbox init".
inline constexpr const char* help_subcommand = "help";

std::unique_ptr<CLI::App> make_command_apps();

}  // namespace vanto::ctl
