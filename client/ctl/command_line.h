// SPDX-License-Identifier: Apache-2.0
// Reading vanto-ctl's command line into an Invocation: CLI11 reads it on the
// app tree of command_apps.h, and every error is told in one line of
// vanto-ctl's own words.
#pragma once

#include <optional>
#include <string>

#include "invocation.h"

namespace vanto::ctl {

// Either an invocation to carry out, or the exit status to leave with: after
// a one-line usage message on stderr, or with the help page or version asked
// for, which is left to the caller to print.
struct ParsedCommandLine {
  std::optional<Invocation> invocation;
  int exit_status = 0;
  std::string printed;
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace vanto::ctl
