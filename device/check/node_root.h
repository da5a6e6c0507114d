// SPDX-License-Identifier: Apache-2.0
// The directory the nodes are looked for under: the device's own root, or with
// --root a sandbox device (a directory tree laid out as the device's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vanto::node_check {

class NodeRoot {
 public:
  // dir as given, and its real path.
  NodeRoot(std::string dir, std::string real_dir);

  // dir followed by a node's own path, with no doubled slash between them.
  [[nodiscard]] std::string path_of(std::string_view own_path) const;

  // A real path as the device would name it, without the root's real path in
  // front; nothing when it lies outside the root.
  [[nodiscard]] std::optional<std::string> inside(std::string_view real_path) const;

 private:
  [[nodiscard]] bool is_device_root() const { return real_dir_ == "/"; }

  std::string dir_;
  std::string real_dir_;
};

// The root at dir; nothing, and why in error, when dir has no real path or is
// not a directory.
std::optional<NodeRoot> open_node_root(const std::string& dir, int& error);

}  // namespace vanto::node_check
