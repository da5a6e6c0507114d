// A temporary directory of node files, on tmpfs where the machine has one,
// that the library's path variables point at while it lives. tmpfs keeps the
// kernel's side of a write in memory, close to what a sysfs or procfs node
// costs, and free of disk latency.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

namespace vanto::bench {

enum class Node {
  cpu0,
  cpu1,
  cpu2,
  cpu3,
  cpu4,
  cpu5,
  cpu6,
  cpu7,
  gpu,
  high_cpu_util_boost,
  low_latency_boost,
  thread_pipeline,
};
inline constexpr std::size_t node_count = 12;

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
