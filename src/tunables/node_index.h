// SPDX-License-Identifier: Apache-2.0
// Node codes as clients send them, and the nodes they select.
#pragma once

#include <cstdint>

#include "zel_vanto_secure.h"

namespace vanto::tunables {

enum class NodeIndex : std::int16_t {
  no_such_node = -1,
  cpu_boost = 0,
  gpu_boost = 1,
  high_cpu_util_boost = 2,
  low_latency_boost = 3,
  no_node = 4,  // a valid code with no node behind it: requests write nothing
  thread_pipeline = 5,
};

[[nodiscard]] constexpr NodeIndex node_index_for(std::int16_t node_code) noexcept {
  switch (node_code) {
    case ZEL_VANTO_SECURE_CODE_CPU_BOOST:
      return NodeIndex::cpu_boost;
    case ZEL_VANTO_SECURE_CODE_GPU_BOOST:
      return NodeIndex::gpu_boost;
    case ZEL_VANTO_SECURE_CODE_HIGH_CPU_UTIL_BOOST:
      return NodeIndex::high_cpu_util_boost;
    case ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST:
      return NodeIndex::low_latency_boost;
    case ZEL_VANTO_SECURE_CODE_NO_NODE:
      return NodeIndex::no_node;
    case ZEL_VANTO_SECURE_CODE_THREAD_PIPELINE:
      return NodeIndex::thread_pipeline;
    default:
      return NodeIndex::no_such_node;
  }
}

}  // namespace vanto::tunables
