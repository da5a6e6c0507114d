// SPDX-License-Identifier: Apache-2.0
// One call of apply_value as vanto-ctl makes it: what was asked, in words, and
// the arguments it is sent with; sending it, and the one line that reports
// it: the library's result, and the exact text that reached the node or, for
// -1, the most likely reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "loaded_library.h"

namespace vanto::ctl {

// A payload that gets a fresh stamp at the moment the request is sent; the
// library reads it as a signed 16-bit number.
struct StampedPayload {
  std::int16_t payload;
};

// A 32-bit value sent exactly as given.
struct GivenValue {
  std::int32_t value;
};

struct Request {
  std::string asked;
  std::variant<StampedPayload, GivenValue> value;
  std::int16_t cpu_index = 0;
  std::int16_t node_code = 0;
  bool release = false;
  // gpu-restore: it writes back the GPU value that the library captured at
  // the process's first request, so it is sent only after a request of the
  // same run went to the GPU node.
  bool restores_gpu = false;
  // Raises a node (cpu-boost, gpu-boost, a thread setting granted): the
  // requests that the boost service takes.
  bool raises = false;
  // --for: how long the boost service holds the request; without it, until
  // vanto-ctl lets it go.
  std::optional<std::uint32_t> duration_ms{};

  // The value to send now; a stamped payload is minted at this moment.
  [[nodiscard]] std::int32_t value_to_send() const;
};

// A setting of a node that takes a thread id: its name in a request's words,
// and its node code.
struct ThreadSetting {
  const char* name;
  std::int16_t code;
};

Request cpu_boost_request(std::int16_t cpu, std::int16_t value);
Request cpu_reset_request(std::int16_t cpu);
Request gpu_boost_request(std::int16_t value);
Request gpu_restore_request();
Request thread_request(ThreadSetting setting, std::int16_t thread_id, bool release);
Request raw_request(std::int32_t value, std::int16_t cpu, std::int16_t node_code, bool release);

// The value as vanto-ctl prints it: eight hex digits.
std::string hex_value(std::int32_t value);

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
  bool reason_wanted = false;  // a restore of the run needs missed
  std::string missed;          // why nothing was taken, when requested and not taken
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
