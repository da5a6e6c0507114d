// SPDX-License-Identifier: Apache-2.0
#include "given_arguments.h"

#include <optional>
#include <utility>

#include "escaped_text.h"
#include "number_argument.h"
#include "usage_error.h"

namespace vanto::ctl {

// Looks up one subcommand's parsed words by name: the place of a name in the subcommand's table is
// its index into values_ or flags_. number builds on text, and its own checks fail through refuse,
// which throws a UsageError with the subcommand's name. The subcommand is held by reference and
// must outlive this object.
GivenArguments::GivenArguments(const Subcommand& subcommand, std::vector<std::string> values,
                               std::vector<bool> flags)
    : subcommand_(subcommand), values_(std::move(values)), flags_(std::move(flags)) {}

const std::string& GivenArguments::text(const std::string& name) const {
  std::size_t index = 0;
  while (index < subcommand_.arguments.size() && name != subcommand_.arguments[index].name) {
    ++index;
  }
  // An unknown name leaves index at the table's size, so with one value per argument at() throws
  // std::out_of_range.
  return values_.at(index);
}

bool GivenArguments::flag(const std::string& name) const {
  for (std::size_t i = 0; i < subcommand_.flags.size(); ++i) {
    if (name == subcommand_.flags[i].name) {
      return flags_.at(i);
    }
  }
  return false;
}

std::int64_t GivenArguments::number(const std::string& name, std::int64_t min, std::int64_t max,
                                    const std::string& range) const {
  const std::string& word = text(name);
  const std::optional<std::int64_t> value = parse_whole_number(word);
  if (!value) {
    refuse(name + ": \"" + shown_word(word) + "\" is not a number (decimal or 0x hex)");
  }
  if (*value < min || *value > max) {
    refuse(name + ": " + shown_word(word) + " is out of range (" + range + ")");
  }
  return *value;
}

void GivenArguments::refuse(const std::string& message) const {
  throw UsageError(message, subcommand_.name);
}

}  // namespace vanto::ctl
