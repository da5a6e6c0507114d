// SPDX-License-Identifier: Apache-2.0
#include "command_words.h"

#include <sstream>
#include <utility>

#include "escaped_text.h"
#include "usage_error.h"

namespace vanto::ctl {
namespace {

bool is_help_word(const std::string& word) { return word == "-h" || word == "--help"; }

}  // namespace

bool is_option_word(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && (word[1] < '0' || word[1] > '9');
}

CommandWords::CommandWords(std::vector<std::string> words, const CLI::App& own_options)
    : words_(std::move(words)), own_options_(own_options) {}

std::vector<std::string> CommandWords::take_own_options() {
  std::vector<std::string> own;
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
    const CLI::Option* const option = own_options_.get_option_no_throw(name);
    if (option == nullptr || option->get_items_expected_max() == 0) {
      own.push_back(word);
      continue;
    }
    own.push_back(name);
    if (name.size() < word.size()) {
      own.push_back(word.substr(name.size() + 1));
    } else if (next_ < words_.size()) {
      own.push_back(words_[next_++]);
    } else {
      throw UsageError(name + " needs a " + option->get_type_name(), "");
    }
  }
  return own;
}

SubcommandWords CommandWords::take_subcommand() {
  SubcommandWords taken;
  const std::string& word = words_[next_++];
  if (const SubcommandGroup* const group = find_group(word)) {
    if (next_ == words_.size()) {
      throw UsageError(word + " needs " + group_actions(*group, "or"), word);
    }
    const std::string& action = words_[next_++];
    if (is_help_word(action)) {
      taken.names.push_back(word);
      return taken;
    }
    taken.subcommand = find_subcommand(word + " " + action);
    if (taken.subcommand == nullptr) {
      throw UsageError(word + " has no action \"" + shown_word(action) + "\" (it has " +
                           group_actions(*group, "and") + ")",
                       word);
    }
  } else {
    taken.subcommand = find_subcommand(word);
    if (taken.subcommand == nullptr) {
      throw UsageError(
          is_option_word(word)
              ? "options of vanto-ctl go before the first subcommand, not " + shown_word(word)
              : "unknown subcommand \"" + shown_word(word) + "\"",
          "");
    }
  }
  // One word may name a subcommand of a group whole ("sandbox init").
  std::istringstream names(taken.subcommand->name);
  for (std::string name; names >> name;) {
    taken.names.push_back(name);
  }

  const std::vector<Argument>& wanted = taken.subcommand->arguments;
  bool options_ended = false;
  while (next_ < words_.size()) {
    const std::string& next = words_[next_];
    if (!options_ended && next == "--") {
      options_ended = true;
      ++next_;
      continue;
    }
    if (!options_ended && is_option_word(next)) {
      taken.options.push_back(next);
      ++next_;
      continue;
    }
    // A subcommand's name ends this one's words, unless a directory is still
    // wanted, which may be called anything.
    const std::size_t count = taken.arguments.size();
    const bool wants_text = count < wanted.size() && wanted[count].is_text;
    if (!wants_text && starts_subcommand(next_)) {
      break;
    }
    taken.arguments.push_back(next);
    ++next_;
  }
  return taken;
}

bool CommandWords::starts_subcommand(std::size_t at) const {
  return find_group(words_[at]) != nullptr || find_subcommand(words_[at]) != nullptr;
}

}  // namespace vanto::ctl
