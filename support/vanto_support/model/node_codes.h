// SPDX-License-Identifier: Apache-2.0
// The node codes a client sends and the node index each one selects.
#pragma once

#include <array>
#include <cstdint>

namespace vanto::model {

enum class NodeIndex : std::int16_t {
  no_such_node = -1,
  cpu_boost = 0,
  gpu_boost = 1,
  high_cpu_util_boost = 2,
  low_latency_boost = 3,
  no_node = 4,  // a valid index for which no node exists
  thread_pipeline = 5,
};

// The codes by name.
namespace code {
inline constexpr std::int16_t cpu_boost = 38;
inline constexpr std::int16_t gpu_boost = 148;
inline constexpr std::int16_t high_cpu_util_boost = 44;
inline constexpr std::int16_t low_latency_boost = 64;
inline constexpr std::int16_t no_node = 23;
inline constexpr std::int16_t thread_pipeline = 167;
}  // namespace code

struct NodeCode {
  std::int16_t code;
  NodeIndex index;
  const char* name;
};

inline constexpr std::array<NodeCode, 6> node_codes = {{
    {code::cpu_boost, NodeIndex::cpu_boost, "cpu_boost"},
    {code::gpu_boost, NodeIndex::gpu_boost, "gpu_boost"},
    {code::high_cpu_util_boost, NodeIndex::high_cpu_util_boost, "high_cpu_util_boost"},
    {code::low_latency_boost, NodeIndex::low_latency_boost, "low_latency_boost"},
    {code::no_node, NodeIndex::no_node, "no_node"},
    {code::thread_pipeline, NodeIndex::thread_pipeline, "thread_pipeline"},
}};

// Every code outside the table selects no_such_node.
constexpr NodeIndex node_index_of(std::int16_t node_code) {
  for (const NodeCode& row : node_codes) {
    if (row.code == node_code) {
      return row.index;
    }
  }
  return NodeIndex::no_such_node;
}

}  // namespace vanto::model
