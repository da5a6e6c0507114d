// SPDX-License-Identifier: Apache-2.0
// The nodes the library writes, taken from the library itself: every node
// index that some node code selects, with the paths its exported variables
// hold. A node added to the library shows up here, or stops the generation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vanto::kit {

struct LibraryNode {
  // The node kind's interface name, as the node table spells it.
  std::string name;
  std::int16_t index = 0;
  // The CPU number of a cpu_boost node.
  std::optional<int> cpu;
  // The path the library opens, as its variable holds it now.
  std::string path;
};

// In the node table's order, a per-CPU kind's files by CPU number. Throws
// KitError for a node index that the table does not know, or a path variable
// that holds none.
[[nodiscard]] std::vector<LibraryNode> library_nodes();

}  // namespace vanto::kit
