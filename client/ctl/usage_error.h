// SPDX-License-Identifier: Apache-2.0
// A command line that cannot be carried out, told in one line of vanto-ctl's
// own words.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vanto::ctl {

// Exit status after a usage error: a bad number, a CPU outside 0-7, an unknown
// subcommand, a missing argument, a refused sandbox directory.
inline constexpr int usage_error_status = 2;

class UsageError : public std::runtime_error {
 public:
  // help_topic is the subcommand whose --help the message points to ("" for
  // vanto-ctl's own).
  UsageError(const std::string& message, std::string help_topic)
      : std::runtime_error(message), help_topic_(std::move(help_topic)) {}

  [[nodiscard]] const std::string& help_topic() const { return help_topic_; }

 private:
  std::string help_topic_;
};

}  // namespace vanto::ctl
