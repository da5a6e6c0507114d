// SPDX-License-Identifier: Apache-2.0
#include "command_line.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cerrno>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command_apps.h"
#include "command_words.h"
#include "escaped_text.h"
#include "given_arguments.h"
#include "node_reading.h"
#include "subcommand_table.h"
#include "usage_error.h"

#ifndef VANTO_LIBRARY_FILE
#error "VANTO_LIBRARY_FILE must name the library's file"
#endif

namespace vanto::ctl {
namespace {

// Prints a help page or the version when the parse asked for one; false for
// any other parse error.
bool print_requested_text(CLI::App& top, const CLI::ParseError& error, std::ostream& out) {
  if (error.get_exit_code() != static_cast<int>(CLI::ExitCodes::Success)) {
    return false;
  }
  (void)top.exit(error, out, std::cerr);
  return true;
}

// CLI11 reads words in reverse order.
void parse(CLI::App& top, std::vector<std::string> words) {
  std::reverse(words.begin(), words.end());
  top.parse(words);
}

struct OwnOptions {
  std::string library_file = VANTO_LIBRARY_FILE;
  std::optional<std::string> root;
  bool show_nodes = false;
};

// The one value of an option that takes one, if given.
std::optional<std::string> single_value(const CLI::App& top, const std::string& name) {
  const std::vector<std::string>& values = top.get_option(name)->results();
  if (values.size() > 1) {
    throw UsageError(name + " given twice", "");
  }
  return values.empty() ? std::nullopt : std::optional(values.front());
}

// Reads vanto-ctl's own options; nothing when help or the version was asked
// for and printed.
std::optional<OwnOptions> read_own_options(CLI::App& top, std::vector<std::string> words,
                                           const Subcommand* upcoming, std::ostream& out) {
  try {
    parse(top, std::move(words));
  } catch (const CLI::ParseError& error) {
    if (print_requested_text(top, error, out)) {
      return std::nullopt;
    }
    throw UsageError("cannot read vanto-ctl's options", "");
  }
  if (const std::vector<std::string> extras = top.remaining(); !extras.empty()) {
    const std::string name = extras.front().substr(0, extras.front().find('='));
    if (upcoming != nullptr && std::ranges::any_of(upcoming->flags, [&name](const Flag& flag) {
          return name == flag.name;
        })) {
      throw UsageError(name + " is an option of " + upcoming->name +
                           ", not of vanto-ctl: move it after " + upcoming->name,
                       upcoming->name);
    }
    throw UsageError("vanto-ctl has no option " + shown_word(extras.front()), "");
  }
  OwnOptions options;
  options.show_nodes = top.get_option("--show")->count() > 0;
  const std::optional<std::string> library_file = single_value(top, "--library");
  const std::optional<std::string> root = single_value(top, "--root");
  if (library_file) {
    if (library_file->empty()) {
      throw UsageError("--library needs a file name; an empty one would load vanto-ctl itself", "");
    }
    options.library_file = *library_file;
  }
  if (root) {
    if (root->empty()) {
      throw UsageError("--root needs a directory; an empty one would mean the real nodes", "");
    }
    options.root = root;
  }
  return options;
}

// Reads one subcommand's words: CLI11 reads its options, its arguments are
// taken in order. Nothing when they asked for its help, which is then printed.
std::optional<Step> read_subcommand(CLI::App& top, const SubcommandWords& taken,
                                    std::ostream& out) {
  CLI::App& app = subcommand_app(top, taken.names);
  if (taken.subcommand == nullptr) {
    out << app.help();
    return std::nullopt;
  }
  const Subcommand& subcommand = *taken.subcommand;
  // CLI11 would read "--json=" or "--json=true" as the bare flag.
  for (const std::string& option : taken.options) {
    for (const Flag& flag : subcommand.flags) {
      if (option.rfind(std::string(flag.name) + "=", 0) == 0) {
        throw UsageError(std::string(flag.name) + " takes no value", subcommand.name);
      }
    }
  }
  // The arguments never pass through CLI11, which would read a directory
  // named "-x" as an option.
  std::vector<std::string> words = taken.names;
  words.insert(words.end(), taken.options.begin(), taken.options.end());
  try {
    parse(top, std::move(words));
  } catch (const CLI::ParseError& error) {
    if (print_requested_text(top, error, out)) {
      return std::nullopt;
    }
    throw UsageError("cannot read the options of " + subcommand.name, subcommand.name);
  }
  if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
    const std::string& extra = extras.front();
    const std::string name = extra.substr(0, extra.find('='));
    if (top.get_option_no_throw(name) != nullptr) {
      throw UsageError(shown_word(name) + " is an option of vanto-ctl, not of " + subcommand.name +
                           ": move it before the first subcommand",
                       "");
    }
    throw UsageError(subcommand.name + " has no option " + shown_word(extra), subcommand.name);
  }
  // CLI11 fills an argument, declared for the help page, with an option word
  // whose name it cannot read ("-!", a dash and a newline) rather than leave
  // it over.
  for (const Argument& argument : subcommand.arguments) {
    if (const std::vector<std::string>& filled = app.get_option(argument.name)->results();
        !filled.empty()) {
      throw UsageError(subcommand.name + " has no option " + shown_word(filled.front()),
                       subcommand.name);
    }
  }
  const std::vector<std::string>& arguments = taken.arguments;
  if (arguments.size() > subcommand.arguments.size()) {
    throw UsageError(subcommand.name + " takes no further argument \"" +
                         shown_word(arguments[subcommand.arguments.size()]) + "\"",
                     subcommand.name);
  }
  if (arguments.size() < subcommand.arguments.size()) {
    const Argument& missing = subcommand.arguments[arguments.size()];
    throw UsageError(subcommand.name + " needs " + missing.name + " (" + missing.help + ")",
                     subcommand.name);
  }
  std::vector<bool> flags;
  flags.reserve(subcommand.flags.size());
  for (const Flag& flag : subcommand.flags) {
    flags.push_back(app.get_option(flag.name)->count() > 0);
  }
  return subcommand.make_step(GivenArguments(subcommand, arguments, std::move(flags)));
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  std::ostringstream printed;
  try {
    const std::unique_ptr<CLI::App> top = make_command_apps();
    const std::span<const char* const> given(argv, static_cast<std::size_t>(argc));
    CommandWords words(std::vector<std::string>(given.begin() + 1, given.end()), *top);
    std::vector<std::string> own_words = words.take_own_options();
    const std::optional<OwnOptions> options =
        read_own_options(*top, std::move(own_words), words.upcoming_subcommand(), printed);
    if (!options) {
      return {std::nullopt, 0, printed.str()};
    }
    Invocation invocation{options->library_file, options->root, options->show_nodes, {}};
    if (words.done()) {
      throw UsageError("nothing to do: name a subcommand", "");
    }
    while (!words.done()) {
      std::optional<Step> step = read_subcommand(*top, words.take_subcommand(), printed);
      if (!step) {
        return {std::nullopt, 0, printed.str()};
      }
      invocation.steps.push_back(std::move(*step));
    }
    // Checked once nothing but a run is left: help asked for needs no root.
    if (invocation.root) {
      struct stat status {};
      const int error_number = stat(invocation.root->c_str(), &status) != 0 ? errno
                               : S_ISDIR(status.st_mode)                    ? 0
                                                                            : ENOTDIR;
      if (error_number != 0) {
        throw UsageError("--root " + shown_word(*invocation.root) + ": " + error_text(error_number),
                         "");
      }
    }
    return {std::move(invocation), 0, {}};
  } catch (const UsageError& error) {
    const std::string topic = error.help_topic().empty() ? "" : error.help_topic() + " ";
    std::cerr << program_name << ": " << error.what() << " (see " << program_name << " " << topic
              << "--help)\n";
    return {std::nullopt, usage_error_status, {}};
  }
}

}  // namespace vanto::ctl
