// SPDX-License-Identifier: Apache-2.0
// The library's nodes, each kind once: the one list that vanto-ctl, the device
// check and the kit's generator derive theirs from. It names each kind's
// exported path variable rather than holding its address, so that a program
// that loads the library at run time can use it as well as one linked to it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "vanto_rules/node_index.h"
#include "zel_vanto_secure.h"

namespace vanto::rules {

// The text a node takes: "%d", or "%u %d" (a thread id and a hint).
enum class NodeTextForm : std::uint8_t { number, thread_hint };

struct NodeKind {
  NodeIndex index;
  // The interface's name of the node, as its index and code are named.
  std::string_view name;
  // The exported variable that holds the node's path (an array of one path
  // per CPU where per_cpu is set).
  std::string_view path_variable;
  bool per_cpu;
  // Read, and kept for a restore, at the library's first request.
  bool captured;
  NodeTextForm text_form;
};

// In the order of their indexes; NodeIndex::no_node selects no node and has
// no row.
inline constexpr std::array<NodeKind, 5> node_kinds{{
    {NodeIndex::cpu_boost, "cpu_boost", "cpu_boost_path", true, false, NodeTextForm::number},
    {NodeIndex::gpu_boost, "gpu_boost", "gpu_boost_path", false, true, NodeTextForm::number},
    {NodeIndex::high_cpu_util_boost, "high_cpu_util_boost", "high_cpu_util_boost_path", false,
     false, NodeTextForm::thread_hint},
    {NodeIndex::low_latency_boost, "low_latency_boost", "low_latency_boost_path", false, false,
     NodeTextForm::thread_hint},
    {NodeIndex::thread_pipeline, "thread_pipeline", "thread_pipeline_path", false, false,
     NodeTextForm::thread_hint},
}};

// Every node file: one per CPU for a per-CPU kind, one for the others.
inline constexpr std::size_t node_file_count = [] {
  std::size_t count = 0;
  for (const NodeKind& kind : node_kinds) {
    count += kind.per_cpu ? ZEL_VANTO_SECURE_CPU_COUNT : 1;
  }
  return count;
}();

// The row of a node index; nullopt for no_node and no_such_node.
[[nodiscard]] constexpr std::optional<NodeKind> node_kind(NodeIndex index) noexcept {
  for (const NodeKind& kind : node_kinds) {
    if (kind.index == index) {
      return kind;
    }
  }
  return std::nullopt;
}

[[nodiscard]] constexpr bool is_thread_node(NodeIndex index) noexcept {
  const auto kind = node_kind(index);
  return kind.has_value() && kind->text_form == NodeTextForm::thread_hint;
}

// One node file: a kind, and for a per-CPU kind its CPU number.
struct NodeFile {
  NodeKind kind;
  std::optional<int> cpu;
};

// Every node file in a fixed order: the kinds in table order, a per-CPU
// kind's files by CPU number.
inline constexpr std::array<NodeFile, node_file_count> node_files = [] {
  std::array<NodeFile, node_file_count> files{};
  std::size_t at = 0;
  for (const NodeKind& kind : node_kinds) {
    if (kind.per_cpu) {
      for (int cpu = 0; cpu < ZEL_VANTO_SECURE_CPU_COUNT; ++cpu) {
        files[at++] = NodeFile{kind, cpu};
      }
    } else {
      files[at++] = NodeFile{kind, std::nullopt};
    }
  }
  return files;
}();

}  // namespace vanto::rules
