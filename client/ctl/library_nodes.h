// SPDX-License-Identifier: Apache-2.0
// The nodes the library writes, as its exported path variables name them.
#pragma once

#include <string>
#include <vector>

#include "library.h"

namespace vanto::ctl {

enum class NodeKind { cpu_boost, gpu, thread };

struct LibraryNode {
  NodeKind kind;
  // The path the variable held when the list was taken: the node's own path.
  std::string own_path;
  // The library's variable; storing another pointer redirects the node.
  const char** variable;
};

// Every node in a fixed order: the eight CPU boost nodes, the GPU node, then the
// per-task boost, low latency and pipeline nodes. Take the list before anything
// is redirected.
std::vector<LibraryNode> library_nodes(const Library& library);

}  // namespace vanto::ctl
