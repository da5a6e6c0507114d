// SPDX-License-Identifier: Apache-2.0
// Node codes as clients send them, and the node each selects: the library's
// own mapping, which get_sysfs_node_index hands to clients.
#pragma once

#include <cstdint>

#include "vanto_rules/node_index.h"
#include "zel_vanto_secure.h"

namespace vanto::tunables {

using rules::NodeIndex;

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
