// SPDX-License-Identifier: Apache-2.0
// What a request writes to a thread node: the thread id printed unsigned, a
// blank and the hint, which is 2 for high_cpu_util_boost, 1 for the other
// thread nodes and 0 for a release.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "vanto_support/model/node_codes.h"

namespace vanto::model {

constexpr std::int32_t thread_hint(NodeIndex index, bool release) {
  if (release) {
    return 0;
  }
  return index == NodeIndex::high_cpu_util_boost ? 2 : 1;
}

// The id is the signed 32-bit value widened as "%u" reads it.
inline std::string thread_text(NodeIndex index, std::int32_t thread_id, bool release) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%u %d", static_cast<std::uint32_t>(thread_id),
                      thread_hint(index, release));
  return text;
}

}  // namespace vanto::model
