// SPDX-License-Identifier: Apache-2.0
// Reading vanto-ctl's command line into an Invocation, with CLI11.
#pragma once

#include <optional>

#include "invocation.h"

namespace vanto::ctl {

// Exit status after a usage error: a bad number, a CPU outside 0-7, an unknown
// subcommand, a missing argument.
inline constexpr int usage_error_status = 2;

// Either an invocation to carry out, or the exit status to leave with after
// help or a one-line usage message has been printed.
struct ParsedCommandLine {
  std::optional<Invocation> invocation;
  int exit_status = 0;
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace vanto::ctl
