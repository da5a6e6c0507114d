// SPDX-License-Identifier: Apache-2.0
#include "node_root.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace vanto::node_check {

// Maps a node's own path to its place under the root and a real path back again. dir_ keeps the
// spelling the user gave, less its trailing slashes, so "/" becomes empty; real_dir_ is resolved
// and serves only for comparing.
NodeRoot::NodeRoot(std::string dir, std::string real_dir)
    : dir_(std::move(dir)), real_dir_(std::move(real_dir)) {
  while (!dir_.empty() && dir_.back() == '/') {
    dir_.pop_back();
  }
}

std::string NodeRoot::path_of(std::string_view own_path) const {
  std::string path = dir_;
  if (own_path.empty() || own_path.front() != '/') {
    path += '/';
  }
  return path.append(own_path);
}

std::optional<std::string> NodeRoot::inside(std::string_view real_path) const {
  if (is_device_root()) {
    return std::string(real_path);
  }
  // The slash test keeps siblings out: under /tmp/dev, /tmp/dev/a gives /a, while /tmp/dev2/a
  // shares the prefix but lies outside.
  if (real_path.starts_with(real_dir_) && real_path.size() > real_dir_.size() &&
      real_path[real_dir_.size()] == '/') {
    return std::string(real_path.substr(real_dir_.size()));
  }
  return std::nullopt;
}

std::optional<NodeRoot> open_node_root(const std::string& dir, int& error) {
  char real_dir[PATH_MAX];
  struct stat status {};
  if (realpath(dir.c_str(), real_dir) == nullptr || stat(real_dir, &status) != 0) {
    error = errno;
    return std::nullopt;
  }
  if (!S_ISDIR(status.st_mode)) {
    error = ENOTDIR;
    return std::nullopt;
  }
  return NodeRoot(dir, real_dir);
}

}  // namespace vanto::node_check
