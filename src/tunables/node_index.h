// SPDX-License-Identifier: Apache-2.0
// Node codes as clients send them, and the nodes they select.
#pragma once

#include <cstdint>

#include "zel_vanto_secure.h"

namespace vanto::tunables {

enum class NodeIndex : std::int16_t {
  no_such_node = ZEL_VANTO_SECURE_INDEX_NO_SUCH_NODE,
  cpu_boost = ZEL_VANTO_SECURE_INDEX_CPU_BOOST,
  gpu_boost = ZEL_VANTO_SECURE_INDEX_GPU_BOOST,
  high_cpu_util_boost = ZEL_VANTO_SECURE_INDEX_HIGH_CPU_UTIL_BOOST,
  low_latency_boost = ZEL_VANTO_SECURE_INDEX_LOW_LATENCY_BOOST,
  no_node = ZEL_VANTO_SECURE_INDEX_NO_NODE,  // requests with it write nothing
  thread_pipeline = ZEL_VANTO_SECURE_INDEX_THREAD_PIPELINE,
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
