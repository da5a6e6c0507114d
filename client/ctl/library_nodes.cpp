// SPDX-License-Identifier: Apache-2.0
#include "library_nodes.h"

#include "vanto_rules/node_table.h"

namespace vanto::ctl {

// Walks the node table in order and copies each path out of the library's variable, so own_path
// survives a later redirection. A null variable gives an empty path.
std::vector<LibraryNode> library_nodes(const Library& library) {
  std::vector<LibraryNode> nodes;
  nodes.reserve(rules::node_files.size());
  for (const rules::NodeFile& file : rules::node_files) {
    const char** const variable = library.path_variable(file.kind.index, file.cpu.value_or(0));
    nodes.push_back(LibraryNode{file.kind.index, *variable != nullptr ? *variable : "", variable});
  }
  return nodes;
}

}  // namespace vanto::ctl
