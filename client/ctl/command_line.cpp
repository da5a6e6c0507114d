// SPDX-License-Identifier: Apache-2.0
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "help_format.h"
#include "number_argument.h"
#include "sandbox.h"
#include "usage_error.h"
#include "vanto_rules/cpu_numbers.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"

#ifndef VANTO_LIBRARY_FILE
#error "VANTO_LIBRARY_FILE must name the library's file"
#endif
#ifndef VANTO_VERSION
#error "VANTO_VERSION must give the project's version"
#endif

namespace vanto::ctl {
namespace {

constexpr const char* program = "vanto-ctl";

// A word on the command line that CLI11 reads as an option: a leading dash not
// followed by a digit, so that -5 stays a number.
bool is_option_word(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && (word[1] < '0' || word[1] > '9');
}

struct Argument {
  const char* name;
  const char* help;
  bool is_text = false;  // a directory rather than a number
};

struct Flag {
  const char* name;
  const char* help;
};

class Given;

struct Subcommand {
  std::string name;  // "cpu-boost", or "sandbox init" for the two-word ones
  std::string description;
  std::vector<Argument> arguments;
  std::vector<Flag> flags;
  std::function<Step(const Given&)> make_step;

  [[nodiscard]] std::string synopsis() const {
    std::string text = name;
    for (const Flag& flag : flags) {
      text += std::string(" [") + flag.name + "]";
    }
    for (const Argument& argument : arguments) {
      text += std::string(" ") + argument.name;
    }
    return text;
  }
};

// What one subcommand's words gave, with checks that refuse bad values in the
// subcommand's name.
class Given {
 public:
  Given(const Subcommand& subcommand, std::vector<std::string> values, std::vector<bool> flags)
      : subcommand_(subcommand), values_(std::move(values)), flags_(std::move(flags)) {}

  [[nodiscard]] const std::string& text(const std::string& name) const {
    return values_.at(argument_index(name));
  }

  [[nodiscard]] bool flag(const std::string& name) const {
    for (std::size_t i = 0; i < subcommand_.flags.size(); ++i) {
      if (name == subcommand_.flags[i].name) {
        return flags_.at(i);
      }
    }
    return false;
  }

  // The argument as a number from min to max; range says what fits, for the
  // message.
  [[nodiscard]] std::int64_t number(const std::string& name, std::int64_t min, std::int64_t max,
                                    const std::string& range) const {
    const std::string& word = text(name);
    const std::optional<std::int64_t> value = parse_whole_number(word);
    if (!value) {
      refuse(name + ": \"" + word + "\" is not a number (decimal or 0x hex)");
    }
    if (*value < min || *value > max) {
      refuse(name + ": " + word + " is out of range (" + range + ")");
    }
    return *value;
  }

  [[noreturn]] void refuse(const std::string& message) const {
    throw UsageError(message, subcommand_.name);
  }

 private:
  [[nodiscard]] std::size_t argument_index(const std::string& name) const {
    for (std::size_t i = 0; i < subcommand_.arguments.size(); ++i) {
      if (name == subcommand_.arguments[i].name) {
        return i;
      }
    }
    return subcommand_.arguments.size();
  }

  const Subcommand& subcommand_;
  std::vector<std::string> values_;
  std::vector<bool> flags_;
};

std::int16_t cpu_number(const Given& given) {
  return static_cast<std::int16_t>(
      given.number("CPU", 0, rules::last_cpu_number, rules::cpu_range_in_words.c_str()));
}

// A value that the library writes to a value node exactly as given.
std::int16_t node_value(const Given& given) {
  const auto value = static_cast<std::int16_t>(
      given.number("VALUE", INT16_MIN, INT16_MAX,
                   "-32768 to 32767: the library reads the payload as a signed 16-bit number"));
  if (value == 0) {
    given.refuse("VALUE: the library refuses 0 (a payload of 0 writes nothing)");
  }
  return value;
}

std::int16_t thread_id(const Given& given) {
  return static_cast<std::int16_t>(given.number(
      "TID", 1, INT16_MAX, "1 to 32767: a larger thread id cannot travel in the 16-bit payload"));
}

std::int16_t int16_argument(const Given& given, const std::string& name) {
  return static_cast<std::int16_t>(given.number(name, INT16_MIN, INT16_MAX, "-32768 to 32767"));
}

constexpr rules::CpuRangeText cpu_argument_help{"CPU number, ", " to "};
const Argument cpu_argument{"CPU", cpu_argument_help.c_str()};
const Argument dir_argument{"DIR", "the sandbox's directory", true};
const Flag json_flag{"--json", "print the report as one JSON document"};

Subcommand thread_subcommand(const char* name, const char* description, ThreadSetting setting) {
  return {name,
          description,
          {{"TID", "thread id, 1 to 32767"}},
          {{"--release", "take the setting away (needs no stamp)"}},
          [setting](const Given& given) {
            return thread_request(setting, thread_id(given), given.flag("--release"));
          }};
}

std::vector<Subcommand> make_subcommands() {
  return {
      {"cpu-boost",
       std::string("Raise the boost of CPU ") + rules::cpu_range_in_figures.c_str() +
           " to VALUE (stamped).",
       {cpu_argument, {"VALUE", "boost value, -32768 to 32767 but not 0"}},
       {},
       [](const Given& given) { return cpu_boost_request(cpu_number(given), node_value(given)); }},
      {"cpu-reset",
       "Write 0 to the CPU's boost node (needs no stamp).",
       {cpu_argument},
       {},
       [](const Given& given) { return cpu_reset_request(cpu_number(given)); }},
      {"gpu-boost",
       "Raise the GPU percentage to VALUE (stamped).",
       {{"VALUE", "GPU percentage, -32768 to 32767 but not 0"}},
       {},
       [](const Given& given) { return gpu_boost_request(node_value(given)); }},
      {"gpu-restore",
       "Write back the GPU value this run captured (needs no stamp).\n"
       "The library captures the GPU node's value at the first request of a process, so the\n"
       "request to restore goes in the same run as the requests before it.",
       {},
       {},
       [](const Given& /*given*/) { return gpu_restore_request(); }},
      thread_subcommand("task-boost", "Grant a per-task boost to thread TID (stamped).",
                        ThreadSetting::high_cpu_util_boost),
      thread_subcommand("low-latency", "Grant low latency to thread TID (stamped).",
                        ThreadSetting::low_latency_boost),
      thread_subcommand("pipeline", "Put thread TID in the pipeline (stamped).",
                        ThreadSetting::thread_pipeline),
      {"raw",
       "Send a 32-bit VALUE as given, stamp and all (stale or forged stamps).\n"
       "Any CPU number and code go out unchecked; the line tells what the library returned.",
       {{"VALUE", "stamp and payload, -2147483648 to 0xFFFFFFFF"},
        {"CPU", "CPU number, -32768 to 32767"},
        {"CODE", "node code, -32768 to 32767"}},
       {{"--release", "set the release argument"}},
       [](const Given& given) {
         const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(
             given.number("VALUE", INT32_MIN, UINT32_MAX, "32 bits: -2147483648 to 0xFFFFFFFF")));
         return raw_request(value, int16_argument(given, "CPU"), int16_argument(given, "CODE"),
                            given.flag("--release"));
       }},
      {"stamp",
       "Print a freshly stamped value for PAYLOAD, for raw and for scripts.\n"
       "Needs no library; the stamp is fresh for the window --version gives.",
       {{"PAYLOAD", "payload, 16 bits: -32768 to 65535"}},
       {},
       [](const Given& given) {
         return PrintStamp{static_cast<std::uint16_t>(
             given.number("PAYLOAD", INT16_MIN, UINT16_MAX, "16 bits: -32768 to 65535"))};
       }},
      {"check",
       "Check the device for the library, writing nothing.\n"
       "Every node must exist and open write-only (it is opened and closed), the GPU node must\n"
       "read as a number the library can capture, and a fresh stamp of this build must pass the\n"
       "loaded library's get_tid. One line per node and one for the stamp.",
       {},
       {json_flag},
       [](const Given& given) { return CheckNodes{given.flag("--json")}; }},
      {"sandbox init",
       "Create a sandbox device under DIR, every node with its starting text.\n"
       "DIR must be new, empty or a sandbox already, and never /. The nodes of a sandbox are kept\n"
       "as they are unless --reset is given; no symlink below DIR is ever followed.",
       {dir_argument},
       {{"--reset", "put every node back to its starting text"}},
       [](const Given& given) {
         const std::string& dir = given.text("DIR");
         if (const std::string refusal = sandbox_refusal(dir); !refusal.empty()) {
           given.refuse(refusal);
         }
         return SandboxInit{dir, given.flag("--reset")};
       }},
      {"sandbox show",
       "Print each node under DIR, one a line.\n"
       "Each line holds the node's own path, a tab, and its first 4096 bytes quoted with C\n"
       "escapes, or what stands there instead: missing, a directory, a FIFO, a device,\n"
       "unreadable. Nothing blocks and nothing is written.",
       {dir_argument},
       {json_flag},
       [](const Given& given) {
         const std::string& dir = given.text("DIR");
         if (dir.empty()) {
           given.refuse("DIR is empty, which would mean the real nodes; name the sandbox");
         }
         return SandboxShow{dir, given.flag("--json")};
       }},
  };
}

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> all = make_subcommands();
  return all;
}

// Lines of "synopsis  description" for the subcommands whose names start with
// prefix.
std::string subcommand_section(const std::string& title, const std::string& prefix) {
  constexpr std::size_t column = 32;
  std::string section = "\n" + title + ":\n";
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name.rfind(prefix, 0) != 0) {
      continue;
    }
    std::string line = "  " + subcommand.synopsis();
    line += line.size() + 2 <= column ? std::string(column - line.size(), ' ')
                                      : "\n" + std::string(column, ' ');
    section += line + subcommand.description.substr(0, subcommand.description.find('\n')) + "\n";
  }
  return section;
}

std::string version_text() {
  return std::string(program) + " " + VANTO_VERSION + "\n" + "stamps: a tick is " +
         std::to_string(VANTO_STAMP_TICK_US) + " us (" + std::to_string(VANTO_STAMP_PERIOD) +
         " ticks a second); a stamp is fresh for " + std::to_string(VANTO_STAMP_WINDOW) +
         " ticks, and one minted above tick " + std::to_string(VANTO_STAMP_WRAP_HIGH) +
         " passes until tick " + std::to_string(VANTO_STAMP_WRAP_LOW) + " of the next second";
}

// Prints a help page or the version when the parse asked for one; false for
// any other parse error.
bool print_requested_text(CLI::App& app, const CLI::ParseError& error, std::ostream& out) {
  if (error.get_exit_code() != static_cast<int>(CLI::ExitCodes::Success)) {
    return false;
  }
  (void)app.exit(error, out, std::cerr);
  return true;
}

// Reads one subcommand's words: CLI11 reads its options, its arguments are
// taken in order. Nothing when they asked for its help, which is then printed.
std::optional<Step> parse_subcommand(const Subcommand& subcommand, std::vector<std::string> options,
                                     std::vector<std::string> arguments, std::ostream& out) {
  for (const std::string& option : options) {
    for (const Flag& flag : subcommand.flags) {
      if (option.rfind(std::string(flag.name) + "=", 0) == 0) {
        throw UsageError(std::string(flag.name) + " takes no value", subcommand.name);
      }
    }
  }
  CLI::App app{subcommand.description, std::string(program) + " " + subcommand.name};
  app.formatter(std::make_shared<HelpFormatter>(
      std::string(program) + " [OPTIONS] " + subcommand.synopsis(), ""));
  app.set_help_flag("-h,--help", "print this help and exit");
  app.allow_extras();
  // Declared for the help page; the arguments themselves never pass through
  // CLI11, which would read a directory named "-x" as an option.
  for (const Argument& argument : subcommand.arguments) {
    app.add_option(argument.name)->description(argument.help)->type_name("");
  }
  std::vector<CLI::Option*> flags;
  for (const Flag& flag : subcommand.flags) {
    flags.push_back(app.add_flag(std::string(flag.name))->description(flag.help));
  }

  std::reverse(options.begin(), options.end());
  try {
    app.parse(options);
  } catch (const CLI::ParseError& error) {
    if (print_requested_text(app, error, out)) {
      return std::nullopt;
    }
    throw UsageError("cannot read the options of " + subcommand.name, subcommand.name);
  }
  if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
    throw UsageError(subcommand.name + " has no option " + extras.front(), subcommand.name);
  }
  if (arguments.size() > subcommand.arguments.size()) {
    throw UsageError(subcommand.name + " takes no further argument \"" +
                         arguments[subcommand.arguments.size()] + "\"",
                     subcommand.name);
  }
  if (arguments.size() < subcommand.arguments.size()) {
    const Argument& missing = subcommand.arguments[arguments.size()];
    throw UsageError(subcommand.name + " needs " + missing.name + " (" + missing.help + ")",
                     subcommand.name);
  }
  std::vector<bool> flag_values;
  flag_values.reserve(flags.size());
  for (CLI::Option* const flag : flags) {
    flag_values.push_back(flag->count() > 0);
  }
  return subcommand.make_step(Given(subcommand, std::move(arguments), std::move(flag_values)));
}

const Subcommand* find_subcommand(const std::string& name) {
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name == name) {
      return &subcommand;
    }
  }
  return nullptr;
}

bool is_help_word(const std::string& word) { return word == "-h" || word == "--help"; }

// vanto-ctl's own options as given.
struct OwnWords {
  std::vector<std::string> flags;
  std::vector<std::string> library_files;
  std::vector<std::string> roots;
};

struct SubcommandWords {
  const Subcommand* subcommand;
  std::vector<std::string> options;
  std::vector<std::string> arguments;
};

// Splits words into the groups of the subcommands they name, in order, and
// reads each; nothing when a help page was asked for and printed.
class CommandLineReader {
 public:
  // Help pages asked for go to out.
  CommandLineReader(std::vector<std::string> words, std::ostream& out)
      : words_(std::move(words)), out_(out) {}

  // vanto-ctl's own options: the words before the first subcommand. The
  // values of --library and --root are taken here, in either spelling
  // ("--root DIR", "--root=DIR"); the other words are left to CLI11.
  OwnWords take_own_options() {
    OwnWords own;
    while (next_ < words_.size()) {
      const std::string& word = words_[next_];
      if (word == "--") {
        ++next_;
        break;
      }
      if (!is_option_word(word)) {
        break;
      }
      ++next_;
      const std::string name = word.substr(0, word.find('='));
      std::vector<std::string>* const values = name == "--library" ? &own.library_files
                                               : name == "--root"  ? &own.roots
                                                                   : nullptr;
      if (values == nullptr) {
        own.flags.push_back(word);
      } else if (name.size() < word.size()) {
        values->push_back(word.substr(name.size() + 1));
      } else if (next_ < words_.size()) {
        values->push_back(words_[next_++]);
      } else {
        throw UsageError(name + " needs a " + (name == "--root" ? "DIR" : "FILE"), "");
      }
    }
    return own;
  }

  [[nodiscard]] bool done() const { return next_ == words_.size(); }

  // The next subcommand with its option words and its arguments, or nothing
  // when a help page was asked for and printed.
  std::optional<SubcommandWords> take_subcommand() {
    const Subcommand* const subcommand = subcommand_named_next();
    if (subcommand == nullptr) {
      return std::nullopt;
    }
    SubcommandWords taken{subcommand, {}, {}};
    bool options_ended = false;
    while (next_ < words_.size()) {
      const std::string& word = words_[next_];
      if (!options_ended && word == "--") {
        options_ended = true;
        ++next_;
        continue;
      }
      if (!options_ended && is_option_word(word)) {
        taken.options.push_back(word);
        ++next_;
        continue;
      }
      // A subcommand's name ends this one's words, unless a directory is still
      // wanted, which may be called anything.
      const std::size_t count = taken.arguments.size();
      const bool wants_text =
          count < subcommand->arguments.size() && subcommand->arguments[count].is_text;
      if (!wants_text && starts_subcommand(next_)) {
        break;
      }
      taken.arguments.push_back(word);
      ++next_;
    }
    return taken;
  }

 private:
  [[nodiscard]] bool starts_subcommand(std::size_t at) const {
    return words_[at] == "sandbox" || find_subcommand(words_[at]) != nullptr;
  }

  // The subcommand that the next word names (and, for sandbox, the one after),
  // which are taken.
  const Subcommand* subcommand_named_next() {
    const std::string& word = words_[next_++];
    if (word != "sandbox") {
      if (const Subcommand* const subcommand = find_subcommand(word)) {
        return subcommand;
      }
      throw UsageError(is_option_word(word)
                           ? "options of vanto-ctl go before the first subcommand, not " + word
                           : "unknown subcommand \"" + word + "\"",
                       "");
    }
    if (next_ == words_.size()) {
      throw UsageError("sandbox needs init or show", "sandbox");
    }
    const std::string& action = words_[next_++];
    if (is_help_word(action)) {
      print_sandbox_help();
      return nullptr;
    }
    if (const Subcommand* const subcommand = find_subcommand("sandbox " + action)) {
      return subcommand;
    }
    throw UsageError("sandbox has no action \"" + action + "\" (it has init and show)", "sandbox");
  }

  void print_sandbox_help() {
    out_ << "Usage: " << program << " [OPTIONS] sandbox init|show DIR\n\n"
         << "Create or print a sandbox device: a directory holding every node of the library "
            "at its own path, as plain files.\n"
         << subcommand_section("Actions", "sandbox ");
  }

  std::vector<std::string> words_;
  std::size_t next_ = 0;
  std::ostream& out_;
};

struct OwnOptions {
  std::string library_file = VANTO_LIBRARY_FILE;
  std::optional<std::string> root;
  bool show_nodes = false;
};

// Reads vanto-ctl's own options; nothing when help or the version was asked
// for and printed.
std::optional<OwnOptions> parse_own_options(OwnWords words, std::ostream& out) {
  CLI::App app{"Sends requests to the zel-vanto-secure library, as a trusted client does.",
               program};
  app.formatter(std::make_shared<HelpFormatter>(
      std::string(program) + " [OPTIONS] SUBCOMMAND [ARGUMENTS]... [SUBCOMMAND [ARGUMENTS]...]...",
      subcommand_section("Subcommands (several may follow one another; they run in order in one "
                         "process)",
                         "")));
  app.footer(
      "\nNumbers are decimal or 0x hex. -- ends the options of vanto-ctl or of a subcommand.\n"
      "A request's line goes to standard output when the library wrote the node, to standard\n"
      "error when it returned -1.\n\n"
      "Exit status: 0 when every step succeeded; 1 when a request gave -1, check or sandbox show\n"
      "found a fault, the library could not be loaded or the output could not be written; 2 for\n"
      "a usage error, in which case nothing was sent, created or changed.\n\n"
      "Each subcommand has a help page of its own: vanto-ctl SUBCOMMAND --help.");
  app.allow_extras();
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", version_text(), "print the version and the stamp timing");
  // Declared for the help page; their values were taken from the words.
  app.add_option("--library")
      ->description(std::string("library to load (default ") + VANTO_LIBRARY_FILE +
                    ";\na bare name is looked up by the loader)")
      ->type_name("FILE");
  app.add_option("--root")
      ->description(
          "redirect every node to DIR followed by the node's own path,\nas in a sandbox that "
          "sandbox init made")
      ->type_name("DIR");
  CLI::Option* const show = app.add_flag(std::string("--show"))
                                ->description("print the request's node after each request");

  std::reverse(words.flags.begin(), words.flags.end());
  try {
    app.parse(words.flags);
  } catch (const CLI::ParseError& error) {
    if (print_requested_text(app, error, out)) {
      return std::nullopt;
    }
    throw UsageError("cannot read vanto-ctl's options", "");
  }
  if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
    throw UsageError("vanto-ctl has no option " + extras.front(), "");
  }
  OwnOptions options;
  options.show_nodes = show->count() > 0;
  if (words.library_files.size() > 1) {
    throw UsageError("--library given twice", "");
  }
  if (words.roots.size() > 1) {
    throw UsageError("--root given twice", "");
  }
  if (!words.library_files.empty()) {
    if (words.library_files.front().empty()) {
      throw UsageError("--library needs a file name; an empty one would load vanto-ctl itself", "");
    }
    options.library_file = words.library_files.front();
  }
  if (!words.roots.empty()) {
    if (words.roots.front().empty()) {
      throw UsageError("--root needs a directory; an empty one would mean the real nodes", "");
    }
    options.root = words.roots.front();
  }
  return options;
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  std::ostringstream printed;
  try {
    const std::span<const char* const> words(argv, static_cast<std::size_t>(argc));
    CommandLineReader reader(std::vector<std::string>(words.begin() + 1, words.end()), printed);
    const std::optional<OwnOptions> options = parse_own_options(reader.take_own_options(), printed);
    if (!options) {
      return {std::nullopt, 0, printed.str()};
    }
    Invocation invocation{options->library_file, options->root, options->show_nodes, {}};
    if (reader.done()) {
      throw UsageError("nothing to do: name a subcommand", "");
    }
    while (!reader.done()) {
      std::optional<SubcommandWords> taken = reader.take_subcommand();
      if (!taken) {
        return {std::nullopt, 0, printed.str()};
      }
      std::optional<Step> step = parse_subcommand(*taken->subcommand, std::move(taken->options),
                                                  std::move(taken->arguments), printed);
      if (!step) {
        return {std::nullopt, 0, printed.str()};
      }
      invocation.steps.push_back(std::move(*step));
    }
    return {std::move(invocation), 0, {}};
  } catch (const UsageError& error) {
    const std::string topic = error.help_topic().empty() ? "" : error.help_topic() + " ";
    std::cerr << program << ": " << error.what() << " (see " << program << " " << topic
              << "--help)\n";
    return {std::nullopt, usage_error_status, {}};
  }
}

}  // namespace vanto::ctl
