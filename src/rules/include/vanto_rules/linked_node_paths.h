// SPDX-License-Identifier: Apache-2.0
// Each node file's path variable in a program linked to the library (the kit's
// generator, vanto-node-check), taken from the rows of the node table. A
// program that loads the library at run time resolves NodeKind::path_variable
// by name instead; only a linked program may include this.
#pragma once

#include <cstddef>

#include "vanto_rules/node_table.h"
#include "zel_vanto_secure.h"

namespace vanto::rules {
namespace linked {

// A per-CPU kind's variable is an array of paths, any other kind's one path.
[[nodiscard]] inline const char** path_slot(const char* (&paths)[ZEL_VANTO_SECURE_CPU_COUNT],
                                            std::size_t cpu) noexcept {
  return cpu < ZEL_VANTO_SECURE_CPU_COUNT ? &paths[cpu] : nullptr;
}

[[nodiscard]] inline const char** path_slot(const char*& path, std::size_t /*cpu*/) noexcept {
  return &path;
}

}  // namespace linked

// The library's variable that holds the file's path.
[[nodiscard]] inline const char** linked_path_variable(const NodeFile& file) noexcept {
  const auto cpu = static_cast<std::size_t>(file.cpu.value_or(0));
  switch (file.kind.index) {
#define VANTO_LINKED_PATH(kind, per_cpu, captured, text_form) \
  case NodeIndex::kind:                                       \
    return linked::path_slot(::kind##_path, cpu);
    VANTO_NODE_KINDS(VANTO_LINKED_PATH)
#undef VANTO_LINKED_PATH
    case NodeIndex::no_node:
    case NodeIndex::no_such_node:
      break;
  }
  return nullptr;
}

}  // namespace vanto::rules
