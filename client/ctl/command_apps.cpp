// SPDX-License-Identifier: Apache-2.0
#include "command_apps.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "stamp_timing_text.h"
#include "subcommand_table.h"
#include "zel_vanto_secure_config.h"

#ifndef VANTO_LIBRARY_FILE
#error "VANTO_LIBRARY_FILE must name the library's file"
#endif
#ifndef VANTO_VERSION
#error "VANTO_VERSION must give the project's version"
#endif

namespace vanto::ctl {
namespace {

// Builds the CLI11 tree that vanto-ctl parses its words with, mostly from the subcommand table.
// Settings made on the top app before a subcommand is added are inherited by it, so the order of
// the steps in make_command_apps matters. The tree checks little itself: unknown words are let
// through and repeated options collected, and read_words and own_options in command_line.cpp then
// refuse them in vanto-ctl's own words.
std::string version_text() {
  return std::string(program_name) + " " + VANTO_VERSION + "\n" +
         stamp_timing_text({VANTO_STAMP_TICK_US, VANTO_STAMP_PERIOD, VANTO_STAMP_WRAP_HIGH,
                            VANTO_STAMP_WRAP_LOW, VANTO_STAMP_WINDOW});
}

// TakeAll keeps each value of a repeated option, where CLI11's default policy would fail the
// parse; single_value then finds more than one and says "given twice".
void declare_own_options(CLI::App& top) {
  top.set_version_flag("-V,--version", version_text(), "print the version and the stamp timing");
  // Each given twice is refused in vanto-ctl's words, after any help asked for.
  top.add_option("--library")
      ->description(std::string("library to load (default ") + VANTO_LIBRARY_FILE +
                    ";\na bare name is looked up by the loader)")
      ->type_name("FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // That DIR exists is checked in own_options, not here, so that a help page can be had without
  // it.
  top.add_option("--root")
      ->description(
          "redirect every node to DIR followed by the node's own path,\nas in a sandbox that "
          "sandbox init made (DIR must exist)")
      ->type_name("DIR")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // CLI11 then refuses --show=false, but still takes --show=true as the bare flag; read_words
  // refuses that one.
  top.add_flag("--show")
      ->description("print the request's node after each request")
      ->disable_flag_override();
}

// A name with a space is a group and its action: "sandbox init" becomes the app init below the app
// sandbox. A name without one goes straight below top.
void declare_subcommand(CLI::App& top, const Subcommand& subcommand) {
  CLI::App* parent = &top;
  std::string name = subcommand.name;
  if (const std::size_t space = name.find(' '); space != std::string::npos) {
    // The group's app, made when its first action is added.
    const std::string group = name.substr(0, space);
    name = name.substr(space + 1);
    // With a filter, get_subcommands looks through the declared apps; without an argument it would
    // give those met in a parse, none so far.
    const std::vector<CLI::App*> made =
        top.get_subcommands([&group](const CLI::App* app) { return app->get_name() == group; });
    // Each group used in the table must have an entry in subcommand_groups(), which supplies its
    // description.
    parent = !made.empty() ? made.front()
                           : top.add_subcommand(group, std::ranges::find(subcommand_groups(), group,
                                                                         &SubcommandGroup::name)
                                                           ->description);
  }
  // The first line describes the subcommand in its parent's list, and the rest is the footer of
  // its own page. Without a line break the whole text is the description.
  const std::string& description = subcommand.description;
  const std::size_t line_end = description.find('\n');
  CLI::App& app = *parent->add_subcommand(name, description.substr(0, line_end));
  if (line_end != std::string::npos) {
    app.footer(description.substr(line_end + 1));
  }
  for (const Argument& argument : subcommand.arguments) {
    CLI::Option* const option = app.add_option(argument.name, argument.help)->type_name("");
    if (argument.many) {
      // Not required, so the subcommand's step must cope with an empty list.
      option->expected(-1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
      // When it is missing, CLI11 throws RequiredError, from which parse_error_text names the
      // argument and quotes its help.
      option->required();
    }
  }
  for (const Flag& flag : subcommand.flags) {
    app.add_flag(flag.name, flag.help)->disable_flag_override();
  }
}

}  // namespace

// Each call builds a new tree, because an app keeps the results of its parse; read_batch asks for
// one per request.
std::unique_ptr<CLI::App> make_command_apps() {
  auto top = std::make_unique<CLI::App>(
      "Sends requests to the zel-vanto-secure library, as a trusted client does.", program_name);
  // The subcommands share this formatter, so the labels and the width hold on their pages too.
  top->get_formatter()->label("Positionals", "Arguments");
  top->get_formatter()->label("REQUIRED", "");
  top->get_formatter()->column_width(32);
  // Inherited by every subcommand: vanto-ctl tells what was not understood.
  top->allow_extras();
  // None is allowed here so that read_words can say "nothing to do". With one already given, the
  // name of a second is no longer taken as a subcommand but as a plain word, which is also how
  // "help cpu-boost" reaches help as an argument.
  top->require_subcommand(0, 1);
  top->set_help_flag("-h,--help", "print this help and exit");
  declare_own_options(*top);
  for (const Subcommand& subcommand : subcommands()) {
    declare_subcommand(*top, subcommand);
  }
  // Takes any words, or none for vanto-ctl's own page; help_page looks them up and refuses unknown
  // ones.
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
      "Exit status: 0 when every step succeeded; 1 when a request gave -1, check, status or\n"
      "sandbox show found a fault, the library could not be loaded or the output could not be\n"
      "written; 2 for a usage error, in which case nothing was sent, created or changed.\n\n"
      "Each subcommand has a help page of its own: vanto-ctl SUBCOMMAND --help, or\n"
      "vanto-ctl help SUBCOMMAND.");
  return top;
}

}  // namespace vanto::ctl
