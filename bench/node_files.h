// SPDX-License-Identifier: Apache-2.0
// A temporary directory of node files, on tmpfs where the machine has one,
// that the library's path variables point at while it lives. tmpfs keeps the
// kernel's side of a write in memory, close to what a sysfs or procfs node
// costs, and free of disk latency.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

#include "support/node_table.h"

namespace vanto::bench {

// The nodes as the tests name them.
using testing::Node;
using testing::node_count;

class NodeFiles {
 public:
  // Creates every node file; the GPU node holds gpu_text, the others are empty.
  // Throws std::runtime_error when the directory or a file cannot be made.
  explicit NodeFiles(const std::string& gpu_text);
  ~NodeFiles();
  NodeFiles(const NodeFiles&) = delete;
  NodeFiles& operator=(const NodeFiles&) = delete;
  NodeFiles(NodeFiles&&) = delete;
  NodeFiles& operator=(NodeFiles&&) = delete;

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
  // The very string the library's path variable points at.
  [[nodiscard]] const char* path(Node node) const;
  // The node file's content.
  [[nodiscard]] std::string read(Node node) const;
  // Empties every node file but the GPU node's.
  void clear_written() const;

 private:
  std::filesystem::path dir_;
  std::array<std::string, node_count> paths_;
};

}  // namespace vanto::bench
