// SPDX-License-Identifier: Apache-2.0
// The library's nodes, as its exported path variables name them.
#pragma once

#include <string>
#include <vector>

namespace vanto::node_check {

struct LibraryNode {
  std::string variable;  // the variable's name, e.g. "cpu_boost_path[3]"
  const char* path;      // what the variable holds: the node's own path, or null
  bool is_gpu_boost;     // the capture also reads this node
};

// Every node in the public header's order: the eight CPU boost nodes, the GPU
// boost node, then the high CPU utilisation boost, low latency boost and
// thread pipeline nodes.
std::vector<LibraryNode> library_nodes();

}  // namespace vanto::node_check
