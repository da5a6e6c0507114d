// SPDX-License-Identifier: Apache-2.0
// apply_value: checks one request, turns it into the text its node expects and
// writes it.
#include <android/log.h>

#include <cstdint>

#include "access/stamp_check.h"
#include "atomic_access.h"
#include "tunables/gpu_capture.h"
#include "tunables/node_index.h"
#include "tunables/node_write.h"
#include "vanto_rules/cpu_numbers.h"
#include "vanto_rules/node_text.h"
#include "vanto_rules/request_value.h"
#include "vanto_rules/thread_hint.h"
#include "zel_vanto_secure.h"

namespace vanto::tunables {
namespace {

constexpr char log_tag[] = "ANDR-PERF-VANTO-SECLIB";

// Each kind of request ends in at most one write and returns its result. The
// text is formatted in the buffer write_node sends, the one buffer a request
// clears.
// The path variables are exported and writable (a client thread may point a
// node elsewhere while another sends a request), so each is loaded atomically.

// A raising request on a value node: written when the stamp is fresh and the
// payload is not 0.
std::int32_t raise_value_node(const char* path, std::int32_t stamped_value) noexcept {
  const std::int16_t payload = access::checked_payload(stamped_value, false);
  if (payload == 0) {
    return -1;
  }
  return write_node(path, rules::NodeText::value(payload));
}

// A thread node is always written: a stale stamp turns the thread id into 0,
// and a release needs no stamp.
std::int32_t write_thread_node(NodeIndex node, std::int32_t stamped_value, bool release) noexcept {
  const char* const path =
      load_relaxed(node == NodeIndex::high_cpu_util_boost ? high_cpu_util_boost_path
                   : node == NodeIndex::low_latency_boost ? low_latency_boost_path
                                                          : thread_pipeline_path);
  const std::int16_t thread_id = access::checked_payload(stamped_value, release);
  return write_node(path, rules::NodeText::thread(thread_id, rules::thread_hint(node, release)));
}

std::int32_t apply_to_node(NodeIndex node, std::int32_t stamped_value, std::int16_t cpu_index,
                           bool release) noexcept {
  switch (node) {
    case NodeIndex::cpu_boost: {
      const char* const path =
          load_relaxed(cpu_boost_path[cpu_index]);  // NOLINT: checked by the caller
      if (stamped_value == rules::reset_value) {
        return write_node(path, rules::NodeText::value(rules::cpu_reset_number));
      }
      return raise_value_node(path, stamped_value);
    }
    case NodeIndex::gpu_boost:
      if (stamped_value == rules::reset_value) {
        // Nothing to restore until a capture has succeeded.
        if (capture_pending()) {
          return -1;
        }
        return write_node(load_relaxed(gpu_boost_path),
                          rules::NodeText::value(captured_gpu_value()));
      }
      return raise_value_node(load_relaxed(gpu_boost_path), stamped_value);
    case NodeIndex::high_cpu_util_boost:
    case NodeIndex::low_latency_boost:
    case NodeIndex::thread_pipeline:
      return write_thread_node(node, stamped_value, release);
    case NodeIndex::no_node:
    case NodeIndex::no_such_node:
      break;
  }
  return -1;
}

}  // namespace
}  // namespace vanto::tunables

extern "C" std::int32_t apply_value(std::int32_t stamped_value, std::int16_t cpu_index,
                                    std::int16_t node_code, bool release) noexcept {
  using namespace vanto::tunables;

  if (!vanto::rules::is_cpu_number(cpu_index)) {
    return -1;
  }
  const NodeIndex node = node_index_for(node_code);

  if (capture_if_pending() == CaptureOutcome::failed) {
    __android_log_print(ANDROID_LOG_ERROR, log_tag,
                        "%s: %s() %d: Failed to store original gpu node value", log_tag, __func__,
                        __LINE__);
  }

  return apply_to_node(node, stamped_value, cpu_index, release);
}
