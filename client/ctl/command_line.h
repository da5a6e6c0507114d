// SPDX-License-Identifier: Apache-2.0
// What one run of vanto-ctl was asked to do (the library to load, where its
// nodes live, and the one step to carry out), read from its command line:
// CLI11 reads it on the app tree of subcommand_table.h, and every error is
// told in one line of vanto-ctl's own words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "request.h"

namespace vanto::ctl {

// Requests sent in order from this one process: one, the same request to
// several CPUs ("all", "0-3"), or a batch.
struct RequestSeries {
  std::vector<Request> requests;
};

struct PrintStamp {
  std::uint16_t payload;
};

struct CheckNodes {
  bool json = false;
};

// What every node holds now: the real nodes, or those under --root.
struct ShowStatus {
  bool json = false;
};

struct SandboxInit {
  std::string dir;
  bool reset = false;
};

struct SandboxShow {
  std::string dir;
  bool json = false;
};

using Step =
    std::variant<RequestSeries, PrintStamp, CheckNodes, ShowStatus, SandboxInit, SandboxShow>;

struct Invocation {
  std::string library_file;
  std::optional<std::string> root;
  // Print the request's node after each request.
  bool show_nodes = false;
  Step step;
};

// Either an invocation to carry out, or the exit status to leave with: after
// a one-line usage message on stderr, or with the help page or version asked
// for, which is left to the caller to print.
struct ParsedCommandLine {
  std::optional<Invocation> invocation;
  int exit_status = 0;
  std::string printed;
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The words of a batch, one request each, read from its arguments or from
// standard input.
Step read_batch(const std::vector<std::string>& given);

}  // namespace vanto::ctl
