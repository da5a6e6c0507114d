// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's help pages: the usage line first, then the description, the
// arguments and options as CLI11 lays them out, the subcommands below the page's
// own with their synopses, and the footer (which only the top-level page has).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vanto::ctl {

// How a subcommand is typed: its name below vanto-ctl ("sandbox init"), its
// flags in brackets, then its arguments.
std::string synopsis(const CLI::App& app);

class HelpFormatter : public CLI::Formatter {
 public:
  // usage follows "Usage: ".
  explicit HelpFormatter(std::string usage);

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;

  // One line per subcommand, or one per action for a group of them: the
  // synopsis, then the first line of the description at column 32.
  std::string make_subcommand(const CLI::App* sub) const override;

 private:
  std::string usage_;
};

}  // namespace vanto::ctl
