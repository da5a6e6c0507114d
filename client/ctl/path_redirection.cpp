// SPDX-License-Identifier: Apache-2.0
#include "path_redirection.h"

namespace vanto::ctl {

std::string path_under(const std::string& root, const std::string& own_path) {
  std::string path = root;
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  if (own_path.empty() || own_path.front() != '/') {
    path += '/';
  }
  return path + own_path;
}

PathRedirection::PathRedirection(const std::vector<LibraryNode>& nodes, const std::string& root) {
  // Reserved up front: the library holds pointers into these strings.
  paths_.reserve(nodes.size());
  replaced_.reserve(nodes.size());
  for (const LibraryNode& node : nodes) {
    paths_.push_back(path_under(root, node.own_path));
    replaced_.emplace_back(node.variable, *node.variable);
    *node.variable = paths_.back().c_str();
  }
}

PathRedirection::~PathRedirection() {
  for (const auto& [variable, original] : replaced_) {
    *variable = original;
  }
}

}  // namespace vanto::ctl
