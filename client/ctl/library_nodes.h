// SPDX-License-Identifier: Apache-2.0
// The nodes the library writes, as its exported path variables name them.
#pragma once

#include <string>
#include <vector>

#include "library.h"
#include "vanto_rules/node_index.h"

namespace vanto::ctl {

struct LibraryNode {
  rules::NodeIndex index;
  // The path the variable held when the list was taken: the node's own path.
  std::string own_path;
  // The library's variable; storing another pointer redirects the node.
  const char** variable;
};

// Every node file in the node table's order. Take the list before anything is
// redirected.
std::vector<LibraryNode> library_nodes(const Library& library);

}  // namespace vanto::ctl
