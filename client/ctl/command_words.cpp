// SPDX-License-Identifier: Apache-2.0
#include "command_words.h"

#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "closest_name.h"
#include "escaped_text.h"
#include "usage_error.h"

namespace vanto::ctl {
namespace {

// Needed just for the word after a group's name, which take_subcommand reads as an action; after a
// full subcommand, -h is collected as an option word and left to CLI11.
bool is_help_word(const std::string& word) { return word == "-h" || word == "--help"; }

// The names a first word may have: the subcommands with a name of their own,
// the groups, and help.
std::vector<std::string> top_level_names() {
  std::vector<std::string> names;
  // closest_name keeps the first of equally near names, so groups win a tie over subcommands, and
  // both win over help.
  for (const SubcommandGroup& group : subcommand_groups()) {
    names.push_back(group.name);
  }
  for (const Subcommand& subcommand : subcommands()) {
    // A group's actions are left out, since the group already stands for them here.
    if (subcommand.name.find(' ') == std::string::npos) {
      names.push_back(subcommand.name);
    }
  }
  names.emplace_back(help_subcommand);
  return names;
}

std::vector<std::string> group_action_names(const SubcommandGroup& group) {
  std::vector<std::string> names;
  // The space keeps the match to whole group names; the rest of "sandbox init" after "sandbox " is
  // "init".
  const std::string prefix = group.name + " ";
  for (const Subcommand& subcommand : subcommands()) {
    if (subcommand.name.rfind(prefix, 0) == 0) {
      names.push_back(subcommand.name.substr(prefix.size()));
    }
  }
  return names;
}

// "; did you mean \"check\"?", or nothing when no name is near.
std::string suggestion(const std::string& word, const std::vector<std::string>& names) {
  const std::optional<std::string> closest = closest_name(word, names);
  return closest && *closest != word ? "; did you mean \"" + *closest + "\"?" : std::string();
}

}  // namespace

bool is_option_word(const std::string& word) {
  // A lone "-" is a plain word, but "--" passes this test, so callers must check for "--" before
  // they ask.
  return word.size() > 1 && word[0] == '-' && (word[1] < '0' || word[1] > '9');
}

// The app is kept by reference and must outlive this object. The words are never changed
// afterwards, so references into words_ stay valid while next_ moves on.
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
    // CLI11 would read "--show=false" as the bare flag.
    if (option != nullptr && option->get_items_expected_max() == 0 && name.size() < word.size()) {
      throw UsageError(name + " takes no value", "");
    }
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

// Needs done() to be false, as the first word is read without a check. The counts of arguments are
// not judged here: read_subcommand reports too many or too few.
SubcommandWords CommandWords::take_subcommand() {
  SubcommandWords taken;
  const std::string& word = words_[next_++];
  if (const SubcommandGroup* const group = find_group(word)) {
    if (next_ == words_.size()) {
      throw UsageError(word + " needs " + group_actions(*group, "or"), word);
    }
    const std::string& action = words_[next_++];
    if (is_help_word(action)) {
      // subcommand stays null, which tells read_subcommand to print the group's page. The words
      // after it are left unread, since parsing stops once help is printed.
      taken.names.push_back(word);
      return taken;
    }
    taken.subcommand = find_subcommand(word + " " + action);
    if (taken.subcommand == nullptr) {
      throw UsageError(word + " has no action \"" + shown_word(action) + "\" (it has " +
                           group_actions(*group, "and") + ")" +
                           suggestion(action, group_action_names(*group)),
                       word);
    }
  } else if (word == help_subcommand) {
    return take_help_topic();
  } else {
    taken.subcommand = find_subcommand(word);
    if (taken.subcommand == nullptr) {
      throw UsageError(
          is_option_word(word)
              ? "options of vanto-ctl go before the first subcommand, not " + shown_word(word)
              : "unknown subcommand \"" + shown_word(word) + "\"" +
                    suggestion(word, top_level_names()),
          "");
    }
  }
  // One word may name a subcommand of a group whole ("sandbox init").
  std::istringstream names(taken.subcommand->name);
  // Splitting the table's name instead of the typed words gives the same path of apps for both
  // spellings.
  for (std::string name; names >> name;) {
    taken.names.push_back(name);
  }

  const std::vector<Argument>& wanted = taken.subcommand->arguments;
  bool options_ended = false;
  while (next_ < words_.size()) {
    const std::string& next = words_[next_];
    if (!options_ended && next == "--") {
      // From here on, words with a dash, a second "--" included, are arguments; a subcommand's
      // name can still end the loop.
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
    // count is also the index of the argument wanted next. If one text argument is wanted, a first
    // "check" fills it and a second "check" ends the loop.
    const bool wants_text = count < wanted.size() && wanted[count].is_text;
    if (!wants_text && starts_subcommand(next_)) {
      break;
    }
    taken.arguments.push_back(next);
    ++next_;
  }
  return taken;
}

SubcommandWords CommandWords::take_help_topic() {
  // help alone is vanto-ctl's own page; otherwise the words that follow name
  // a subcommand, a group, or a group's action.
  SubcommandWords taken;
  while (next_ < words_.size()) {
    taken.names.push_back(words_[next_++]);
  }
  // help's own page is vanto-ctl's.
  if (taken.names.empty() || (taken.names.size() == 1 && taken.names.front() == help_subcommand)) {
    taken.names.clear();
    return taken;
  }
  const std::string& first = taken.names.front();
  const SubcommandGroup* const group = find_group(first);
  const bool known = taken.names.size() == 1
                         ? group != nullptr || find_subcommand(first) != nullptr
                         : taken.names.size() == 2 && group != nullptr &&
                               find_subcommand(first + " " + taken.names[1]) != nullptr;
  if (!known) {
    std::string topic;
    for (const std::string& name : taken.names) {
      topic += (topic.empty() ? "" : " ") + name;
    }
    throw UsageError(
        "help has no page for \"" + shown_word(topic) + "\"" +
            (group != nullptr ? suggestion(taken.names.back(), group_action_names(*group))
                              : suggestion(first, top_level_names())),
        "");
  }
  return taken;
}

const Subcommand* CommandWords::upcoming_subcommand() const {
  if (done()) {
    return nullptr;
  }
  if (find_group(words_[next_]) != nullptr && next_ + 1 < words_.size()) {
    return find_subcommand(words_[next_] + " " + words_[next_ + 1]);
  }
  return find_subcommand(words_[next_]);
}

bool CommandWords::starts_subcommand(std::size_t at) const {
  // A group counts by its name alone, whatever action follows it.
  return find_group(words_[at]) != nullptr || find_subcommand(words_[at]) != nullptr;
}

}  // namespace vanto::ctl
