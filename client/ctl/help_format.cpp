// SPDX-License-Identifier: Apache-2.0
#include "help_format.h"

#include <utility>
#include <vector>

namespace vanto::ctl {

// Builds help text from CLI11's tree of apps. make_help lays out a page, and CLI11's
// make_subcommands calls back into make_subcommand, which puts a synopsis before each description.
std::string synopsis(const CLI::App& app) {
  std::string text = app.get_name();
  // The loop stops below the top-level app, the one without a parent, so "init" under "sandbox"
  // becomes "sandbox init".
  for (const CLI::App* parent = app.get_parent();
       parent != nullptr && parent->get_parent() != nullptr; parent = parent->get_parent()) {
    text.insert(0, parent->get_name() + " ");
  }
  for (const CLI::Option* flag : app.get_options([&app](const CLI::Option* option) {
         return option->nonpositional() && option != app.get_help_ptr();
       })) {
    text += " [" + flag->get_name() + "]";
  }
  for (const CLI::Option* argument :
       app.get_options([](const CLI::Option* option) { return option->get_positional(); })) {
    text += " " + argument->get_name();
  }
  return text;
}

HelpFormatter::HelpFormatter(std::string usage) : usage_(std::move(usage)) {
  label("Positionals", "Arguments");
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string /*name*/,
                                     CLI::AppFormatMode mode) const {
  std::string help = "Usage: " + usage_ + "\n\n" + app->get_description() + "\n";
  help += make_positionals(app);
  help += make_groups(app, CLI::AppFormatMode::Normal);
  help += make_subcommands(app, mode);
  help += make_footer(app);
  return help;
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
  // An empty filter lists every declared subcommand; the call without an argument would give those
  // that were parsed.
  std::vector<const CLI::App*> listed = sub->get_subcommands({});
  if (listed.empty()) {
    listed.push_back(sub);
  }
  constexpr std::size_t column = 32;
  std::string lines;
  for (const CLI::App* app : listed) {
    std::string line = "  " + synopsis(*app);
    // At least two spaces part synopsis and description: 30 characters are padded to 32, while 31
    // move the description to the next line.
    line += line.size() + 2 <= column ? std::string(column - line.size(), ' ')
                                      : "\n" + std::string(column, ' ');
    const std::string& description = app->get_description();
    lines += line + description.substr(0, description.find('\n')) + "\n";
  }
  return lines;
}

}  // namespace vanto::ctl
