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

std::vector<std::string> redirect_nodes(const std::vector<LibraryNode>& nodes,
                                        const std::string& root) {
  std::vector<std::string> paths;
  paths.reserve(nodes.size());
  for (const LibraryNode& node : nodes) {
    paths.push_back(path_under(root, node.own_path));
  }
  // Only once every path is in place: a string moves while the vector grows.
  for (std::size_t at = 0; at < nodes.size(); ++at) {
    *nodes[at].variable = paths[at].c_str();
  }
  return paths;
}

}  // namespace vanto::ctl
