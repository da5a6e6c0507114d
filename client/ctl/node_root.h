// SPDX-License-Identifier: Apache-2.0
// --root: every node path of the library moved under one directory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "library_nodes.h"

namespace vanto::ctl {

// Points each node's variable at root followed by the node's own path while it
// lives, keeping those texts alive, and puts the own paths back when it goes.
class NodeRoot {
 public:
  NodeRoot(const std::vector<LibraryNode>& nodes, const std::string& root);
  ~NodeRoot();
  NodeRoot(const NodeRoot&) = delete;
  NodeRoot& operator=(const NodeRoot&) = delete;
  NodeRoot(NodeRoot&&) = delete;
  NodeRoot& operator=(NodeRoot&&) = delete;

 private:
  std::vector<std::string> paths_;
  std::vector<std::pair<const char**, const char*>> replaced_;
};

// root followed by own_path, with no doubled slash between them.
std::string path_under(const std::string& root, const std::string& own_path);

}  // namespace vanto::ctl
