// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's help pages: the usage line first, then the description, the
// arguments and options as CLI11 lays them out, any further sections, and the
// footer (which only the top-level page has).
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <utility>

namespace vanto::ctl {

class HelpFormatter : public CLI::Formatter {
 public:
  // usage follows "Usage: "; sections come after the options.
  HelpFormatter(std::string usage, std::string sections);

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;

 private:
  std::string usage_;
  std::string sections_;
};

}  // namespace vanto::ctl
