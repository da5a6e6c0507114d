// SPDX-License-Identifier: Apache-2.0
#include "command_apps.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "help_format.h"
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

// What every usage line starts with.
std::string usage(const std::string& rest) {
  return std::string(program_name) + " [OPTIONS] " + rest;
}

// The timing comes from macros fixed when vanto-ctl is compiled; the library that --library names
// is not asked for it.
std::string version_text() {
  return std::string(program_name) + " " + VANTO_VERSION + "\n" +
         stamp_timing_text({VANTO_STAMP_TICK_US, VANTO_STAMP_PERIOD, VANTO_STAMP_WRAP_HIGH,
                            VANTO_STAMP_WRAP_LOW, VANTO_STAMP_WINDOW});
}

// No variable is bound to these options: command_line.cpp reads them back from the app by name
// after the parse. CommandWords also looks them up here to learn which take a value, so a new
// option that takes one needs no change to the splitting.
void declare_own_options(CLI::App& top) {
  // The version flag makes the parse throw with a success exit code, which print_requested_text
  // turns into output. The text itself is built on every run, asked for or not.
  top.set_version_flag("-V,--version", version_text(), "print the version and the stamp timing");
  // Each given twice is refused in vanto-ctl's words, after any help asked for.
  top.add_option("--library")
      ->description(std::string("library to load (default ") + VANTO_LIBRARY_FILE +
                    ";\na bare name is looked up by the loader)")
      ->type_name("FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // TakeAll keeps both values of a repeated option, so that single_value can count them and
  // refuse; a policy that kept one would hide the repetition.
  top.add_option("--root")
      ->description(
          "redirect every node to DIR followed by the node's own path,\nas in a sandbox that "
          "sandbox init made")
      ->type_name("DIR")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  top.add_flag(std::string("--show"))->description("print the request's node after each request");
}

// The group's app below top, made when its first action is added.
CLI::App& group_app(CLI::App& top, const SubcommandGroup& group, const std::string& listed_as) {
  // Given a filter, get_subcommands looks through the declared subcommands, not just the parsed
  // ones, so this works before any parse. Without the lookup, a group's second action would add
  // the same name again, which CLI11 refuses by throwing.
  const std::vector<CLI::App*> existing =
      top.get_subcommands([&group](CLI::App* app) { return app->get_name() == group.name; });
  if (!existing.empty()) {
    return *existing.front();
  }
  CLI::App& app = *top.add_subcommand(group.name, group.description);
  app.group(listed_as);
  app.formatter(std::make_shared<HelpFormatter>(usage(group.usage)));
  return app;
}

// A name with a space is split at the first one: "sandbox init" becomes the app "init" below the
// app "sandbox". A name without a space goes directly below top.
void declare_subcommand(CLI::App& top, const Subcommand& subcommand, const std::string& listed_as) {
  CLI::App* parent = &top;
  std::string name = subcommand.name;
  std::string group = listed_as;
  if (const std::size_t space = name.find(' '); space != std::string::npos) {
    // The group must be in the table for every name with a space, since the pointer find_group
    // returns is dereferenced at once.
    parent = &group_app(top, *find_group(name.substr(0, space)), listed_as);
    name = name.substr(space + 1);
    // listed_as is now the heading of the group's own entry on the top page; the action goes under
    // this one on the group's page.
    group = "Actions";
  }
  CLI::App& app = *parent->add_subcommand(name, subcommand.description);
  app.group(group);
  for (const Argument& argument : subcommand.arguments) {
    // These positionals serve the help page. The values come from CommandWords, and
    // read_subcommand treats a positional that CLI11 filled as a usage error.
    app.add_option(argument.name)->description(argument.help)->type_name("");
  }
  for (const Flag& flag : subcommand.flags) {
    app.add_flag(std::string(flag.name))->description(flag.help);
  }
  // Comes last because synopsis is given the app, whose arguments and flags must be declared by
  // then.
  app.formatter(std::make_shared<HelpFormatter>(usage(synopsis(app))));
}

}  // namespace

// CLI11 copies a parent's settings into a subcommand at the moment it is added. That fixes the
// order here: what the subcommands share is set before the loop, and what belongs to the top page
// alone after it. Moving a call across the loop changes every subcommand's page or parsing.
std::unique_ptr<CLI::App> make_command_apps() {
  auto top = std::make_unique<CLI::App>(
      "Sends requests to the zel-vanto-secure library, as a trusted client does.", program_name);
  top->formatter(std::make_shared<HelpFormatter>(
      usage("SUBCOMMAND [ARGUMENTS]... [SUBCOMMAND [ARGUMENTS]...]...")));
  // Inherited by every subcommand: vanto-ctl tells what was not understood.
  top->allow_extras();
  top->set_help_flag("-h,--help", "print this help and exit");
  declare_own_options(*top);
  for (const Subcommand& subcommand : subcommands()) {
    declare_subcommand(*top, subcommand,
                       "Subcommands (several may follow one another; they run in order in one "
                       "process)");
  }
  // A group's page lists its actions, which have options of their own; hidden
  // after the actions were made, which inherit the help flag.
  for (CLI::App* const group :
       top->get_subcommands([](CLI::App* app) { return !app->get_subcommands({}).empty(); })) {
    group->get_help_ptr()->group("");
  }
  // Set after the subcommands, which would inherit it.
  top->footer(
      "\nNumbers are decimal or 0x hex. -- ends the options of vanto-ctl or of a subcommand.\n"
      "A request's line goes to standard output when the library wrote the node, to standard\n"
      "error when it returned -1.\n\n"
      "Exit status: 0 when every step succeeded; 1 when a request gave -1, check, status or\n"
      "sandbox show found a fault, the library could not be loaded or the output could not be\n"
      "written; 2 for a usage error, in which case nothing was sent, created or changed.\n\n"
      "Each subcommand has a help page of its own: vanto-ctl SUBCOMMAND --help, or\n"
      "vanto-ctl help SUBCOMMAND.");
  return top;
}

// Each name is looked up below the app found for the one before it, and get_subcommand throws for
// a name not declared there. With no names the result is top itself, which is how "help" alone
// gets vanto-ctl's own page.
CLI::App& subcommand_app(CLI::App& top, const std::vector<std::string>& names) {
  CLI::App* app = &top;
  for (const std::string& name : names) {
    app = app->get_subcommand(name);
  }
  return *app;
}

}  // namespace vanto::ctl
