// SPDX-License-Identifier: Apache-2.0
#include "help_format.h"

namespace vanto::ctl {

HelpFormatter::HelpFormatter(std::string usage, std::string sections)
    : usage_(std::move(usage)), sections_(std::move(sections)) {
  label("Positionals", "Arguments");
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string /*name*/,
                                     CLI::AppFormatMode /*mode*/) const {
  std::string help = "Usage: " + usage_ + "\n\n" + app->get_description() + "\n";
  help += make_positionals(app);
  help += make_groups(app, CLI::AppFormatMode::Normal);
  help += sections_;
  help += make_footer(app);
  return help;
}

}  // namespace vanto::ctl
