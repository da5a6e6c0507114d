// SPDX-License-Identifier: Apache-2.0
#include "requests.h"

#include <array>
#include <string>

#include "fresh_stamp.h"
#include "vanto_support/model/node_codes.h"
#include "zel_vanto_secure.h"

namespace vanto::bench {
namespace {

namespace code = model::code;

// Releases carry a stale stamp: a release is written whatever the stamp.
constexpr std::array<Request, 10> requests = {{
    {"cpu_boost_fresh", Stamp::fresh, 50, 4, code::cpu_boost, false, Node::cpu4, "50"},
    {"cpu_reset", Stamp::none, -1, 4, code::cpu_boost, false, Node::cpu4, "0"},
    {"gpu_boost_fresh", Stamp::fresh, 85, 0, code::gpu_boost, false, Node::gpu_boost, "85"},
    {"gpu_restore", Stamp::none, -1, 0, code::gpu_boost, false, Node::gpu_boost, "500"},
    {"high_cpu_util_granted", Stamp::fresh, 1234, 0, code::high_cpu_util_boost, false,
     Node::high_cpu_util_boost, "1234 2"},
    {"high_cpu_util_released", Stamp::stale, 1234, 0, code::high_cpu_util_boost, true,
     Node::high_cpu_util_boost, "1234 0"},
    {"low_latency_granted", Stamp::fresh, 4321, 0, code::low_latency_boost, false,
     Node::low_latency_boost, "4321 1"},
    {"low_latency_released", Stamp::stale, 4321, 0, code::low_latency_boost, true,
     Node::low_latency_boost, "4321 0"},
    {"pipeline_granted", Stamp::fresh, 777, 0, code::thread_pipeline, false, Node::thread_pipeline,
     "777 1"},
    {"pipeline_released", Stamp::stale, 777, 0, code::thread_pipeline, true, Node::thread_pipeline,
     "777 0"},
}};

// Appended piece by piece: GCC 12 at -O3 misreads a literal prepended to a
// string as an overlapping copy (-Wrestrict).
std::string in_quotes(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  return quoted;
}

}  // namespace

// Mints on each call and stores nothing, so callers that repeat a request call it again or renew
// their stamp themselves.
std::int32_t Request::stamped_value() const {
  switch (stamp) {
    case Stamp::fresh:
      return mint_fresh(value);
    case Stamp::stale:
      return mint_stale(value);
    case Stamp::none:
      break;
  }
  // An unstamped value goes out as it stands: the -1 of cpu_reset and gpu_restore must not pass
  // through a mint, which would keep only its low 16 bits as payload.
  return value;
}

// The span views a table with static storage, so references to its requests, such as those the
// registered benchmarks capture, stay valid until the program ends.
std::span<const Request> writing_requests() { return requests; }

// The payload is that of cpu_boost_fresh and the CPU is the same, so the two requests differ only
// in their stamp.
std::int32_t refused_request_value() { return mint_stale(50); }

std::string check_requests(const NodeDirectory& nodes) {
  (void)apply_value(-1, 0, code::no_node, false);
  // The capture call's result is ignored; the library's own state shows whether it worked. The 500
  // here must agree with the number in gpu_node_text.
  if (is_apply_first_time || saved_val != 500) {
    return "the GPU node's value was not captured from " + nodes.path(Node::gpu_boost);
  }
  for (const Request& request : requests) {
    // Emptied before each request, so that a text left by an earlier one cannot pass for this
    // one's. It also comes before the stamp is minted, so the file writes do not use up its
    // window.
    nodes.clear_all_except(Node::gpu_boost);
    const std::int32_t result =
        apply_value(request.stamped_value(), request.cpu_index, request.node_code, request.release);
    // The GPU node is never emptied, so its text is the start of what it holds.
    const std::string written = nodes.read(request.node).substr(0, request.text.size());
    // Both tests are needed. The text is compared only over its expected length, so "85" is found
    // in a GPU node that now holds "850"; the result catches extra bytes, as "50" with a newline
    // would return 3 instead of 2.
    if (result != request.expected_result() || written != request.text) {
      return std::string(request.name) + ": returned " + std::to_string(result) + " and wrote " +
             in_quotes(written) + ", expected " + in_quotes(request.text);
    }
  }
  // Whatever request the table ends with, text found in cpu4 after this can only come from the
  // request that should be refused.
  nodes.clear_all_except(Node::gpu_boost);
  const std::int32_t refused =
      apply_value(refused_request_value(), refused_request_cpu, code::cpu_boost, false);
  if (refused != -1 || !nodes.read(Node::cpu4).empty()) {
    return "the stale request was not refused: returned " + std::to_string(refused);
  }
  // The empty string means success; callers test it with empty().
  return {};
}

}  // namespace vanto::bench
