// SPDX-License-Identifier: Apache-2.0
// What one run of vanto-ctl was asked to do (the library to load, where its
// nodes live, and the one step to carry out), read from its command line:
// CLI11 reads it on the app tree of subcommand_table.h, and every error is
// told in one line of vanto-ctl's own words.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

struct SandboxInit {
  std::string dir;
  bool reset = false;
};

// What every node holds now: under a sandbox's directory (sandbox show), or
// without one (status) the real nodes or those under --root.
struct ShowNodes {
  std::optional<std::string> sandbox_dir;
  bool json = false;
};

// The boost service's active requests, of every client.
struct ListRequests {
  bool json = false;
};

using Step =
    std::variant<RequestSeries, PrintStamp, CheckNodes, ShowNodes, SandboxInit, ListRequests>;

struct Invocation {
  std::string library_file;
  std::optional<std::string> root;
  // --service: the boost service's socket, through which requests go instead
  // of the library.
  std::optional<std::string> service;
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

// A whole-number argument: the number text spells (decimal, optionally
// negative, or 0x hex), or nothing; "0x10" and "16" are the same, "010" is
// ten. Magnitudes beyond 2^40 come back as 2^40, which lies outside every
// range vanto-ctl asks for.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

// The words of a batch, one request each, read from its arguments or from
// standard input.
Step read_batch(const std::vector<std::string>& given);

}  // namespace vanto::ctl
