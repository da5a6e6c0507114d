// SPDX-License-Identifier: Apache-2.0
#include "library_nodes.h"

#include "vanto_rules/linked_node_paths.h"

namespace vanto::node_check {

// Keeps the order of rules::node_files. Each row must have a linked variable, since its pointer is
// dereferenced without a test.
std::vector<LibraryNode> linked_library_nodes() {
  std::vector<LibraryNode> nodes;
  nodes.reserve(rules::node_files.size());
  for (const rules::NodeFile& file : rules::node_files) {
    nodes.push_back({file, *rules::linked_path_variable(file)});
  }
  return nodes;
}

}  // namespace vanto::node_check
