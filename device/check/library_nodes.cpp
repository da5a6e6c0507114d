// SPDX-License-Identifier: Apache-2.0
#include "library_nodes.h"

#include <cstddef>

#include "zel_vanto_secure.h"

namespace vanto::node_check {

// Pairs each path variable with the name it is reported under, in the order the report prints
// them. The paths stay plain pointers and may be null, so a caller tests path before using it.
std::vector<LibraryNode> library_nodes() {
  std::vector<LibraryNode> nodes;
  for (std::size_t cpu = 0; cpu < ZEL_VANTO_SECURE_CPU_COUNT; ++cpu) {
    nodes.push_back({"cpu_boost_path[" + std::to_string(cpu) + "]", cpu_boost_path[cpu], false});
  }
  nodes.push_back({"gpu_boost_path", gpu_boost_path, true});
  nodes.push_back({"high_cpu_util_boost_path", high_cpu_util_boost_path, false});
  nodes.push_back({"low_latency_boost_path", low_latency_boost_path, false});
  nodes.push_back({"thread_pipeline_path", thread_pipeline_path, false});
  return nodes;
}

}  // namespace vanto::node_check
