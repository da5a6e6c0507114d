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
  NodeIndex index{};
  // The interface's name of the node, as its index and code are named.
  std::string_view name;
  // The exported variable that holds the node's path (an array of one path
  // per CPU where per_cpu is set).
  std::string_view path_variable;
  bool per_cpu = false;
  // Read, and kept for a restore, at the library's first request.
  bool captured = false;
  NodeTextForm text_form{};
};

// The one list of the kinds, in the order of their indexes, as rows of
// (kind, per CPU, captured, text form): the kind's index, interface name and
// path variable are all spelt from the kind, so that they cannot disagree. It
// is a macro so that linked_node_paths.h can take each variable's address from
// the same rows; NodeIndex::no_node selects no node and has no row.
#define VANTO_NODE_KINDS(ROW)                         \
  ROW(cpu_boost, true, false, number)                 \
  ROW(gpu_boost, false, true, number)                 \
  ROW(high_cpu_util_boost, false, false, thread_hint) \
  ROW(low_latency_boost, false, false, thread_hint)   \
  ROW(thread_pipeline, false, false, thread_hint)

#define VANTO_NODE_KIND_ROW(kind, per_cpu, captured, text_form) \
  NodeKind{NodeIndex::kind, #kind, #kind "_path", per_cpu, captured, NodeTextForm::text_form},

inline constexpr std::array node_kinds{VANTO_NODE_KINDS(VANTO_NODE_KIND_ROW)};

#undef VANTO_NODE_KIND_ROW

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
