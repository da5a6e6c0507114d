// SPDX-License-Identifier: Apache-2.0
// Sending a request, and the one line that reports it: what was asked, the
// library's result, and the exact text that reached the node or, for -1, the
// most likely reason.
#pragma once

#include <cstdint>
#include <string>

#include "library.h"
#include "request.h"

namespace vanto::ctl {

struct Outcome {
  std::int32_t sent_value;
  std::int32_t result;
  // errno right after the call; the library leaves it as the C library set it.
  int error_number;
  // Whether the library's get_tid accepted the value just before and just
  // after the call: when both agree, so did the call.
  bool fresh_before;
  bool fresh_after;
};

Outcome send_request(const Library& library, const Request& request);

// The library's path variable through which the request reaches its node, or
// nothing for a request that writes no node (a CPU number the library
// refuses, a code without a node).
const char** request_node_variable(const Library& library, const Request& request);

// What the run's first request to the GPU node (as the loaded library maps
// codes) captured. Only that one counts: a capture retried by a later request
// would take what this run wrote there.
struct GpuCapture {
  bool requested = false;
  bool taken = false;
  std::string missed;  // why nothing was taken, when requested and not taken
};

// Records in capture what the request, just sent, captured if it is the
// run's first to the GPU node.
void note_capture(const Library& library, const Request& request, GpuCapture& capture);

// The report of a GPU restore left unsent because the run captured nothing
// before it; it belongs on stderr.
std::string unsent_restore_line(const Request& request, const GpuCapture& capture);

// The report of a request; it belongs on stderr when the result is -1.
std::string outcome_line(const Library& library, const Request& request, const Outcome& outcome);

}  // namespace vanto::ctl
