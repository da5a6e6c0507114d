// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's command line declared to CLI11: vanto-ctl's own options on the
// top app, and below it one app per subcommand of the table (the actions of a
// group below the group's app), each with its arguments, flags and help page.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vanto::ctl {

inline constexpr const char* program_name = "vanto-ctl";

std::unique_ptr<CLI::App> make_command_apps();

// The app below top that names lead to ("sandbox", "init").
CLI::App& subcommand_app(CLI::App& top, const std::vector<std::string>& names);

}  // namespace vanto::ctl
