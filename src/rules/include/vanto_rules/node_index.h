// SPDX-License-Identifier: Apache-2.0
// The nodes a node code selects, numbered as get_sysfs_node_index returns them.
#pragma once

#include <cstdint>

#include "zel_vanto_secure.h"

namespace vanto::rules {

enum class NodeIndex : std::int16_t {
  no_such_node = ZEL_VANTO_SECURE_INDEX_NO_SUCH_NODE,
  cpu_boost = ZEL_VANTO_SECURE_INDEX_CPU_BOOST,
  gpu_boost = ZEL_VANTO_SECURE_INDEX_GPU_BOOST,
  high_cpu_util_boost = ZEL_VANTO_SECURE_INDEX_HIGH_CPU_UTIL_BOOST,
  low_latency_boost = ZEL_VANTO_SECURE_INDEX_LOW_LATENCY_BOOST,
  no_node = ZEL_VANTO_SECURE_INDEX_NO_NODE,  // requests with it write nothing
  thread_pipeline = ZEL_VANTO_SECURE_INDEX_THREAD_PIPELINE,
};

}  // namespace vanto::rules
