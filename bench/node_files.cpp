// SPDX-License-Identifier: Apache-2.0
#include "node_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "zel_vanto_secure.h"

namespace vanto::bench {
namespace {

std::filesystem::path scratch_root() {
  std::error_code ignored;
  // The error_code overload answers false for a directory that cannot be examined, where the other
  // overload would throw.
  if (std::filesystem::is_directory("/dev/shm", ignored)) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open is caught here as well, since it leaves the stream in a failed state.
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

NodeFiles::NodeFiles(const std::string& gpu_text) {
  std::string pattern = (scratch_root() / "vanto-bench-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds the
  // real directory name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a directory like " + pattern);
  }
  dir_ = pattern;
  for (std::size_t i = 0; i < node_count; ++i) {
    const auto node = static_cast<Node>(i);
    paths_.at(i) = (dir_ / testing::node_name(node)).string();
    write_file(paths_.at(i), node == Node::gpu ? gpu_text : "");
    // The library gets a pointer into a string that paths_ owns. The string must not change or
    // move while this object lives, which is why the class can be neither copied nor moved.
    testing::path_variable(node) = paths_.at(i).c_str();
  }
}

NodeFiles::~NodeFiles() {
  // The library must not be left pointing into a removed directory.
  for (std::size_t i = 0; i < node_count; ++i) {
    testing::path_variable(static_cast<Node>(i)) = nullptr;
  }
  // Errors are dropped because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

const char* NodeFiles::path(Node node) const {
  return paths_.at(static_cast<std::size_t>(node)).c_str();
}

std::string NodeFiles::read(Node node) const {
  std::ifstream in(path(node), std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void NodeFiles::clear_written() const {
  for (std::size_t i = 0; i < node_count; ++i) {
    if (static_cast<Node>(i) != Node::gpu) {
      write_file(paths_.at(i), "");
    }
  }
}

}  // namespace vanto::bench
