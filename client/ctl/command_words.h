// SPDX-License-Identifier: Apache-2.0
// The words of vanto-ctl's command line, split into vanto-ctl's own options
// and one group of words per subcommand, in order; CLI11 reads the options of
// each part. The split is vanto-ctl's own, as CLI11's chained subcommands group
// words otherwise: there -- ends a subcommand whose arguments are all given,
// and a name after -- or a subcommand's own name again fills a missing
// argument. Here -- ends only the options, any subcommand's name ends the one
// before unless a directory is still wanted, and the word after "sandbox"
// always names the action.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "subcommand_table.h"

namespace vanto::ctl {

// The word that asks for a help page: "help", "help cpu-boost",
// "help sandbox init".
inline constexpr const char* help_subcommand = "help";

// A word that reads as an option: a leading dash not followed by a digit, so
// that -5 stays a number.
bool is_option_word(const std::string& word);

struct SubcommandWords {
  // Nothing when the help of the group that names holds was asked for.
  const Subcommand* subcommand = nullptr;
  std::vector<std::string> names;    // "sandbox", "init"
  std::vector<std::string> options;  // the option words, for CLI11
  std::vector<std::string> arguments;
};

class CommandWords {
 public:
  // own_options declares vanto-ctl's own options, and so which of them take a
  // value.
  CommandWords(std::vector<std::string> words, const CLI::App& own_options);

  // vanto-ctl's own options, for CLI11: the words before the first
  // subcommand. Each value follows its option's name as a word of its own,
  // in either spelling ("--root DIR", "--root=DIR"), since CLI11 reads an
  // empty "--root=" as --root followed by the next word.
  std::vector<std::string> take_own_options();

  [[nodiscard]] bool done() const { return next_ == words_.size(); }

  // The subcommand the next words name, if any, without taking them.
  [[nodiscard]] const Subcommand* upcoming_subcommand() const;

  // The next subcommand and the words it was given.
  SubcommandWords take_subcommand();

 private:
  [[nodiscard]] bool starts_subcommand(std::size_t at) const;

  // After "help": every word left names the page, which must exist.
  SubcommandWords take_help_topic();

  std::vector<std::string> words_;
  std::size_t next_ = 0;
  const CLI::App& own_options_;
};

}  // namespace vanto::ctl
