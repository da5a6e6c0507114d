// SPDX-License-Identifier: Apache-2.0
// The library's nodes, each with its name and the exported path variable that
// locates it, for tests and benchmarks that point the nodes at files.
#pragma once

#include <array>
#include <cstddef>

#include "zel_vanto_secure.h"

namespace vanto::testing {

enum class Node {
  cpu0,
  cpu1,
  cpu2,
  cpu3,
  cpu4,
  cpu5,
  cpu6,
  cpu7,
  gpu_boost,
  high_cpu_util_boost,
  low_latency_boost,
  thread_pipeline,
};
inline constexpr std::size_t node_count = 12;

constexpr Node cpu_node(int cpu) { return static_cast<Node>(cpu); }

inline const char* node_name(Node node) {
  static constexpr std::array<const char*, node_count> names = {
      "cpu0",
      "cpu1",
      "cpu2",
      "cpu3",
      "cpu4",
      "cpu5",
      "cpu6",
      "cpu7",
      "gpu_boost",
      "high_cpu_util_boost",
      "low_latency_boost",
      "thread_pipeline",
  };
  return names.at(static_cast<std::size_t>(node));
}

// The library's path variable for the node.
inline const char*& path_variable(Node node) {
  switch (node) {
    case Node::gpu_boost:
      return gpu_boost_path;
    case Node::high_cpu_util_boost:
      return high_cpu_util_boost_path;
    case Node::low_latency_boost:
      return low_latency_boost_path;
    case Node::thread_pipeline:
      return thread_pipeline_path;
    default:
      return cpu_boost_path[static_cast<std::size_t>(node)];
  }
}

}  // namespace vanto::testing
