// SPDX-License-Identifier: Apache-2.0
// What one subcommand's words gave: its arguments in order and which of its
// flags were set, with checks that refuse a bad value in the subcommand's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "subcommand_table.h"

namespace vanto::ctl {

class GivenArguments {
 public:
  // values: one per argument of the subcommand, in order; flags: one per flag.
  GivenArguments(const Subcommand& subcommand, std::vector<std::string> values,
                 std::vector<bool> flags);

  [[nodiscard]] const std::string& text(const std::string& name) const;

  [[nodiscard]] bool flag(const std::string& name) const;

  // The argument as a number from min to max; range says what fits, for the
  // message.
  [[nodiscard]] std::int64_t number(const std::string& name, std::int64_t min, std::int64_t max,
                                    const std::string& range) const;

  [[noreturn]] void refuse(const std::string& message) const;

 private:
  const Subcommand& subcommand_;
  std::vector<std::string> values_;
  std::vector<bool> flags_;
};

}  // namespace vanto::ctl
