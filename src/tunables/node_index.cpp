// SPDX-License-Identifier: Apache-2.0
#include "tunables/node_index.h"

// Hands node_index_for's answer to C callers as a 16-bit number.
extern "C" std::int16_t get_sysfs_node_index(std::int16_t node_code) noexcept {
  return static_cast<std::int16_t>(vanto::tunables::node_index_for(node_code));
}
