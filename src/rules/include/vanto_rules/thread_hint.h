// SPDX-License-Identifier: Apache-2.0
// The hint a thread node gets after the thread id.
#pragma once

#include <cstdint>

#include "vanto_rules/node_index.h"

namespace vanto::rules {

inline constexpr std::int32_t high_cpu_util_boost_hint = 2;
inline constexpr std::int32_t granted_hint = 1;  // the other thread nodes
inline constexpr std::int32_t released_hint = 0;

// The hint written to a thread node: what a granted setting of that node gets,
// or the one hint of a release.
[[nodiscard]] constexpr std::int32_t thread_hint(NodeIndex node, bool release) noexcept {
  if (release) {
    return released_hint;
  }
  return node == NodeIndex::high_cpu_util_boost ? high_cpu_util_boost_hint : granted_hint;
}

}  // namespace vanto::rules
