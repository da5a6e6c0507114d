// SPDX-License-Identifier: Apache-2.0
#include "command_line.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "escaped_text.h"
#include "node_reading.h"
#include "service_mode.h"
#include "subcommand_table.h"

#ifndef VANTO_LIBRARY_FILE
#error "VANTO_LIBRARY_FILE must name the library's file"
#endif

namespace vanto::ctl {
namespace {

// Optimal string alignment distance: Levenshtein's, with a swap of two
// neighbouring letters counted as one edit ("chekc").
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// A word that reads as an option: a leading dash not followed by a digit, so
// that -5 stays a number.
bool is_option_word(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && (word[1] < '0' || word[1] > '9');
}

std::string option_name(const std::string& word) { return word.substr(0, word.find('=')); }

// "; did you mean \"check\"?" for the name nearest to word by edit distance,
// if it lies within a third of the name's length, at least 1 and at most 3 (the
// first in names on a tie); nothing when no other name is near.
std::string suggestion(const std::string& word, const std::vector<std::string>& names) {
  const std::string* best = nullptr;
  std::size_t best_distance = 0;
  for (const std::string& name : names) {
    const std::size_t distance = edit_distance(word, name);
    if (distance <= std::clamp<std::size_t>(name.size() / 3, 1, 3) &&
        (best == nullptr || distance < best_distance)) {
      best = &name;
      best_distance = distance;
    }
  }
  return best != nullptr && *best != word ? "; did you mean \"" + *best + "\"?" : std::string();
}

std::vector<std::string> names_below(const CLI::App& app) {
  std::vector<std::string> names;
  std::ranges::transform(app.get_subcommands({}), std::back_inserter(names), &CLI::App::get_name);
  return names;
}

// "init and show", "init or show".
std::string joined(const std::vector<std::string>& names, const std::string& last_joint) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " " + last_joint + " " : ", ") + names[i];
  }
  return text;
}

// The app of the deepest subcommand that was given; top itself for none.
const CLI::App& given_app(const CLI::App& top) {
  const CLI::App* app = &top;
  while (!app->get_subcommands().empty()) {
    app = app->get_subcommands().front();
  }
  return *app;
}

// The words CLI11 left over, the -- that ended the options aside.
std::vector<std::string> extras(const CLI::App& app) {
  std::vector<std::string> left = app.remaining();
  std::erase(left, "--");
  return left;
}

// Refuses the first word that CLI11 could not place: an option of another
// app than the one it was given to, an unknown option, subcommand or action,
// or an argument too many.
void refuse_extras(const CLI::App& top) {
  const CLI::App& app = given_app(top);
  const std::string topic = topic_of(app);
  if (&app == &top && std::ranges::count(top.remaining(), "--") > 0) {
    throw UsageError("-- ends the options, and a subcommand is none: name it without --", "");
  }
  if (const std::vector<std::string> left = extras(top); !left.empty()) {
    const std::string& word = left.front();
    const std::string name = option_name(word);
    if (!is_option_word(word)) {
      throw UsageError(
          "unknown subcommand \"" + shown_word(word) + "\"" + suggestion(word, names_below(top)),
          "");
    }
    if (&app != &top && app.get_option_no_throw(name) != nullptr) {
      throw UsageError(
          name + " is an option of " + topic + ", not of vanto-ctl: move it after " + topic, topic);
    }
    throw UsageError("vanto-ctl has no option " + shown_word(word), "");
  }
  const std::vector<std::string> left = extras(app);
  if (left.empty()) {
    return;
  }
  const std::string& word = left.front();
  if (is_option_word(word)) {
    const std::string name = option_name(word);
    if (top.get_option_no_throw(name) != nullptr) {
      throw UsageError(shown_word(name) + " is an option of vanto-ctl, not of " + topic +
                           ": move it before the subcommand",
                       "");
    }
    throw UsageError(topic + " has no option " + shown_word(word), topic);
  }
  if (const std::vector<std::string> actions = names_below(app); !actions.empty()) {
    throw UsageError(topic + " has no action \"" + shown_word(word) + "\" (it has " +
                         joined(actions, "and") + ")" + suggestion(word, actions),
                     topic);
  }
  const bool names_subcommand = std::ranges::count(names_below(top), word) > 0;
  throw UsageError(
      topic + " takes no further argument \"" + shown_word(word) + "\"" +
          (names_subcommand ? " (one subcommand a run: batch sends several requests)" : ""),
      topic);
}

// What CLI11 found wrong once every word had its place: a missing argument,
// a flag given a value, an option without its value.
std::string parse_error_text(const CLI::App& top, const std::vector<std::string>& words,
                             const CLI::ParseError& error) {
  const CLI::App& app = given_app(top);
  const bool required_missing = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
  for (const CLI::Option* const argument : app.get_options()) {
    if (required_missing && argument->get_required() && argument->count() == 0) {
      return topic_of(app) + " needs " + argument->get_name() + " (" + argument->get_description() +
             ")";
    }
  }
  for (const std::string& word : words) {
    for (const CLI::App* const owner : {&app, &top}) {
      const CLI::Option* const option = owner->get_option_no_throw(option_name(word));
      if (option != nullptr && option->get_items_expected_max() == 0 && option_name(word) != word) {
        return option_name(word) + " takes no value";
      }
      if (option != nullptr && option->get_items_expected_min() > 0 && option->count() == 0) {
        return word + " needs a " + option->get_type_name();
      }
    }
  }
  return "cannot read the command line: " + shown_word(error.what());
}

// Parses words on top; the app of the subcommand they name, or nothing when
// a help page or the version was asked for, which is printed to out.
const CLI::App* read_words(CLI::App& top, std::vector<std::string> words, std::ostream& out) {
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    top.parse(reversed);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      (void)top.exit(error, out, std::cerr);
      return nullptr;
    }
    // A word out of place explains the error best.
    refuse_extras(top);
    throw UsageError(parse_error_text(top, words, error), topic_of(given_app(top)));
  }
  refuse_extras(top);
  const CLI::App& app = given_app(top);
  // CLI11 reads "--flag=true" as the bare flag; a flag takes no value at all.
  for (const std::string& word : words) {
    if (word == "--") {
      break;
    }
    for (const CLI::App* const owner : {&app, static_cast<const CLI::App*>(&top)}) {
      const CLI::Option* const option = owner->get_option_no_throw(option_name(word));
      if (option != nullptr && option->get_items_expected_max() == 0 && option_name(word) != word) {
        throw UsageError(option_name(word) + " takes no value", owner == &app ? topic_of(app) : "");
      }
    }
  }
  if (&app == &top) {
    throw UsageError("nothing to do: name a subcommand", "");
  }
  if (const std::vector<std::string> actions = names_below(app); !actions.empty()) {
    throw UsageError(app.get_name() + " needs " + joined(actions, "or"), app.get_name());
  }
  return &app;
}

// The page of "help TOPIC...": vanto-ctl's own for none (or help itself).
std::string help_page(const CLI::App& top, const std::vector<std::string>& topic) {
  if (topic.empty() || topic == std::vector<std::string>{help_subcommand}) {
    return top.get_formatter()->make_help(&top, program_name, CLI::AppFormatMode::Normal);
  }
  const CLI::App* app = &top;
  std::string prefix = program_name;
  for (std::size_t i = 0; i < topic.size(); ++i) {
    const std::vector<std::string> names = names_below(*app);
    if (std::ranges::count(names, topic[i]) == 0 || (app == &top && topic[i] == help_subcommand)) {
      std::string whole;
      for (const std::string& name : topic) {
        whole += (whole.empty() ? "" : " ") + name;
      }
      throw UsageError(
          "help has no page for \"" + shown_word(whole) + "\"" + suggestion(topic[i], names), "");
    }
    if (i + 1 < topic.size()) {
      prefix += " " + topic[i];
    }
    app = app->get_subcommand(topic[i]);
  }
  return app->help(prefix);
}

// An argument that is no text, filled with a word that reads as an option
// ("-!", "-\nx", which CLI11 takes as values), is an option unknown here.
void refuse_option_arguments(const CLI::App& app, const Subcommand& subcommand) {
  for (const Argument& argument : subcommand.arguments) {
    for (const std::string& word : app.get_option(argument.name)->results()) {
      if (!argument.is_text && is_option_word(word) && !parse_whole_number(word)) {
        throw UsageError(topic_of(app) + " has no option " + shown_word(word), topic_of(app));
      }
    }
  }
}

// The one value of an option that takes one, if given.
std::optional<std::string> single_value(const CLI::App& top, const std::string& name) {
  const std::vector<std::string>& values = top.get_option(name)->results();
  if (values.size() > 1) {
    throw UsageError(name + " given twice", "");
  }
  return values.empty() ? std::nullopt : std::optional(values.front());
}

// The invocation of step with vanto-ctl's own options, each checked.
Invocation own_options(const CLI::App& top, Step step) {
  Invocation invocation{VANTO_LIBRARY_FILE, std::nullopt, std::nullopt,
                        top.get_option("--show")->count() > 0, std::move(step)};
  if (const std::optional<std::string> library_file = single_value(top, "--library")) {
    if (library_file->empty()) {
      throw UsageError("--library needs a file name; an empty one would load vanto-ctl itself", "");
    }
    invocation.library_file = *library_file;
  }
  if (const std::optional<std::string> root = single_value(top, "--root")) {
    if (root->empty()) {
      throw UsageError("--root needs a directory; an empty one would mean the real nodes", "");
    }
    struct stat status {};
    const int error_number = stat(root->c_str(), &status) != 0 ? errno
                             : S_ISDIR(status.st_mode)         ? 0
                                                               : ENOTDIR;
    if (error_number != 0) {
      throw UsageError("--root " + shown_word(*root) + ": " + error_text(error_number), "");
    }
    invocation.root = root;
  }
  if (const std::optional<std::string> service = single_value(top, "--service")) {
    if (service->empty()) {
      throw UsageError("--service needs the path of the service's socket", "");
    }
    // The service writes the nodes it was started on, with the library it loaded.
    for (const char* const direct : {"--root", "--library"}) {
      if (top.get_option(direct)->count() > 0) {
        throw UsageError(std::string("--service and ") + direct +
                             " exclude each other: the service loads the library and writes "
                             "the nodes it was started with (vanto-boostd --root, --library)",
                         "");
      }
    }
    if (invocation.show_nodes) {
      throw UsageError(
          "--show reads the nodes, which the service writes: run vanto-ctl status beside it", "");
    }
    invocation.service = service;
  }
  return invocation;
}

// What needs the service is refused without it, and what it cannot carry
// with it.
void check_service_use(const Invocation& invocation, const std::string& topic) {
  if (invocation.service) {
    if (const std::string refusal = service_refusal(topic, invocation.step); !refusal.empty()) {
      throw UsageError(refusal, topic);
    }
    return;
  }
  if (std::holds_alternative<ListRequests>(invocation.step)) {
    throw UsageError("requests lists the boost service's requests: give its socket, --service PATH",
                     topic);
  }
  if (const auto* series = std::get_if<RequestSeries>(&invocation.step);
      series != nullptr && std::ranges::any_of(series->requests, [](const Request& request) {
        return request.duration_ms.has_value();
      })) {
    throw UsageError(
        "--for needs --service PATH: the library holds no request, it writes it at once", topic);
  }
}

}  // namespace

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const bool negative = !hex && text.size() > 1 && text[0] == '-';
  text.remove_prefix(hex ? 2 : negative ? 1 : 0);
  if (text.empty() || text[0] == '+' || text[0] == '-') {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, hex ? 16 : 10);
  if (end != text.data() + text.size() ||
      (error != std::errc{} && error != std::errc::result_out_of_range)) {
    return std::nullopt;
  }
  // Anything larger lies far outside every range asked for, and the range
  // check reports it as such.
  constexpr std::uint64_t limit = std::uint64_t{1} << 40U;
  const auto value =
      static_cast<std::int64_t>(error == std::errc{} ? std::min(magnitude, limit) : limit);
  return negative ? -value : value;
}

Step read_batch(const std::vector<std::string>& given) {
  std::vector<std::string> lines = given;
  if (lines.empty()) {
    for (std::string line; std::getline(std::cin, line);) {
      if (line.find_first_not_of(" \t") != std::string::npos && line.front() != '#') {
        lines.push_back(line);
      }
    }
  }
  if (lines.empty()) {
    throw UsageError("batch has no request", "batch");
  }
  RequestSeries batch;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string where = "batch request " + std::to_string(i + 1) + ": ";
    std::istringstream line(lines[i]);
    std::vector<std::string> words;
    for (std::string word; line >> word;) {
      words.push_back(word);
    }
    const std::unique_ptr<CLI::App> top = make_command_apps();
    std::ostringstream discarded;
    try {
      const CLI::App* const app = read_words(*top, words, discarded);
      const Subcommand* const subcommand =
          app != nullptr ? find_subcommand(topic_of(*app)) : nullptr;
      if (subcommand == nullptr || !subcommand->is_request) {
        std::vector<std::string> requests;
        for (const Subcommand& each : subcommands()) {
          if (each.is_request) {
            requests.push_back(each.name);
          }
        }
        throw UsageError("\"" + shown_word(lines[i]) + "\" is no request (a batch takes " +
                             joined(requests, "and") + ")",
                         "batch");
      }
      for (const CLI::Option* const option : top->get_options()) {
        if (option->count() > 0) {
          throw UsageError(option->get_name() + " is an option of vanto-ctl: it goes before batch",
                           "batch");
        }
      }
      refuse_option_arguments(*app, *subcommand);
      Step step = subcommand->make_step(*app);
      std::ranges::move(std::get<RequestSeries>(step).requests, std::back_inserter(batch.requests));
    } catch (const UsageError& error) {
      throw UsageError(where + error.what(), error.help_topic());
    }
  }
  return batch;
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  std::ostringstream printed;
  try {
    const std::unique_ptr<CLI::App> top = make_command_apps();
    const std::span<const char* const> given(argv, static_cast<std::size_t>(argc));
    const CLI::App* const app =
        read_words(*top, std::vector<std::string>(given.begin() + 1, given.end()), printed);
    if (app == nullptr) {
      return {std::nullopt, 0, printed.str()};
    }
    if (app->get_name() == help_subcommand) {
      return {std::nullopt, 0, help_page(*top, app->get_option("SUBCOMMAND")->results())};
    }
    const Subcommand& subcommand = *find_subcommand(topic_of(*app));
    refuse_option_arguments(*app, subcommand);
    // Own options are checked after the step's words: help needs no root.
    Step step = subcommand.make_step(*app);
    Invocation invocation = own_options(*top, std::move(step));
    check_service_use(invocation, subcommand.name);
    return {std::move(invocation), 0, {}};
  } catch (const UsageError& error) {
    const std::string topic = error.help_topic().empty() ? "" : error.help_topic() + " ";
    std::cerr << program_name << ": " << error.what() << " (see " << program_name << " " << topic
              << "--help)\n";
    return {std::nullopt, usage_error_status, {}};
  }
}

}  // namespace vanto::ctl
