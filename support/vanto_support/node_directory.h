// SPDX-License-Identifier: Apache-2.0
// A temporary directory of node files that the library's path variables point
// at for the life of the node directory, with the library's state put back to
// what it is at load time. For tests, benchmarks and fuzzers alike: no
// GoogleTest here.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "vanto_support/node_table.h"

namespace vanto::testing {

// Where a node's path variable can point.
enum class PathTarget { own_file, missing, directory, full_device, null_pointer };

// Puts every exported variable back to its load-time value.
void reset_library_state();

// The path the node's variable holds when the library is loaded: the node's
// own path on a device.
[[nodiscard]] std::string own_path(Node node);

// Makes a fresh directory named prefix-XXXXXX on tmpfs where the machine has
// one (a write to it stays in memory, as a write to a sysfs node does), else in
// the temporary directory. Throws std::runtime_error when it cannot.
[[nodiscard]] std::filesystem::path make_scratch_directory(const std::string& prefix);

class NodeDirectory {
 public:
  // Creates every node file in a scratch directory; the GPU node holds
  // gpu_text, the others are empty. Throws std::runtime_error when a file
  // cannot be made.
  explicit NodeDirectory(const std::string& gpu_text = "500\n");
  ~NodeDirectory();
  NodeDirectory(const NodeDirectory&) = delete;
  NodeDirectory& operator=(const NodeDirectory&) = delete;
  NodeDirectory(NodeDirectory&&) = delete;
  NodeDirectory& operator=(NodeDirectory&&) = delete;

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
  // The very string the node's path variable points at while not redirected.
  [[nodiscard]] const std::string& path(Node node) const;

  // Replaces the node file's content (the library never truncates a node).
  void put(Node node, const std::string& text) const;
  // The node file's content; "<missing>" when it does not exist.
  [[nodiscard]] std::string read(Node node) const;
  // Empties every node file.
  void clear_all() const;
  // Empties every node file but the given node's.
  void clear_all_except(Node kept) const;

  // Points the node's path variable at another file (or anything else); the
  // pointer stays valid for the life of the node directory.
  void redirect(Node node, const std::string& target);
  // Stores a null pointer into the node's path variable.
  void unset(Node node);
  // Points the node at its own file, at a file that does not exist
  // (missing_path(), never created by the library), at the node directory
  // itself, at /dev/full, or at nothing.
  void point(Node node, PathTarget target);
  [[nodiscard]] std::filesystem::path missing_path() const { return dir_ / "missing"; }

 private:
  std::filesystem::path dir_;
  std::array<std::string, node_count> paths_;
  std::array<std::string, node_count> redirects_;
};

}  // namespace vanto::testing
