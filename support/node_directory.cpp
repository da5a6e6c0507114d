// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/node_directory.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "vanto_support/file_content.h"
#include "zel_vanto_secure_config.h"

namespace vanto::testing {
namespace {

// Load-time values of the path variables, taken at the first call: before any
// test stores into them (a node directory asks first), and safe to ask while
// other files' statics are initialised.
const std::array<const char*, node_count>& load_time_paths() {
  // Initialised once, at the first call. The order must follow Node's values, because callers
  // index this array with a Node.
  static const std::array<const char*, node_count> paths = {
      cpu_boost_path[0], cpu_boost_path[1],        cpu_boost_path[2],      cpu_boost_path[3],
      cpu_boost_path[4], cpu_boost_path[5],        cpu_boost_path[6],      cpu_boost_path[7],
      gpu_boost_path,    high_cpu_util_boost_path, low_latency_boost_path, thread_pipeline_path,
  };
  return paths;
}

std::filesystem::path scratch_root() {
  std::error_code ignored;
  // The error_code overload makes a failed lookup read as false, which falls through to the
  // temporary directory instead of throwing.
  if (std::filesystem::is_directory("/dev/shm", ignored)) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace

std::filesystem::path make_scratch_directory(const std::string& prefix) {
  std::string pattern = (scratch_root() / (prefix + "-XXXXXX")).string();
  // mkdtemp needs the six trailing X characters and overwrites them in place, so pattern must be
  // writable and holds the real directory name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a directory like " + pattern);
  }
  return pattern;
}

// Puts the library's globals back to one known state, so that nothing captured or redirected by
// one test reaches the next.
void reset_library_state() {
  is_apply_first_time = true;
  std::memset(stored_val, 0, sizeof stored_val);
  saved_val = 0;
  key_code = VANTO_ACCESS_CONSTANT;
  for (std::size_t i = 0; i < node_count; ++i) {
    path_variable(static_cast<Node>(i)) = load_time_paths().at(i);
  }
}

std::string own_path(Node node) { return load_time_paths().at(static_cast<std::size_t>(node)); }

// The reset has to come before the loop: it restores the load-time paths and would undo the
// redirections made below. It also has those paths recorded before the first one is replaced.
NodeDirectory::NodeDirectory(const std::string& gpu_text) {
  dir_ = make_scratch_directory("vanto-nodes");
  reset_library_state();
  for (std::size_t i = 0; i < node_count; ++i) {
    const auto node = static_cast<Node>(i);
    paths_.at(i) = (dir_ / node_name(node)).string();
    write_file(paths_.at(i), node == Node::gpu_boost ? gpu_text : "");
    // The library gets a bare pointer into paths_, so that string must not change while the
    // variable points at it.
    path_variable(node) = paths_.at(i).c_str();
  }
}

NodeDirectory::~NodeDirectory() {
  // Comes first, so the path variables stop pointing into this object's strings before those are
  // destroyed.
  reset_library_state();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

// Gives the node's own file even after redirect or unset, so put, read and the clearing methods
// keep working on that file and not on the redirection's target.
const std::string& NodeDirectory::path(Node node) const {
  return paths_.at(static_cast<std::size_t>(node));
}

void NodeDirectory::put(Node node, const std::string& text) const { write_file(path(node), text); }

std::string NodeDirectory::read(Node node) const { return read_file(path(node)); }

void NodeDirectory::clear_all() const {
  for (const auto& node_path : paths_) {
    write_file(node_path, "");
  }
}

void NodeDirectory::clear_all_except(Node kept) const {
  for (std::size_t i = 0; i < node_count; ++i) {
    if (static_cast<Node>(i) != kept) {
      write_file(paths_.at(i), "");
    }
  }
}

// Keeps a copy of target in the node's slot of redirects_, since the path variable only borrows
// the characters. A second redirect of the same node overwrites the slot and stores the pointer
// again, as the assignment may have moved the text.
void NodeDirectory::redirect(Node node, const std::string& target) {
  auto& kept = redirects_.at(static_cast<std::size_t>(node));
  kept = target;
  path_variable(node) = kept.c_str();
}

void NodeDirectory::unset(Node node) { path_variable(node) = nullptr; }

void NodeDirectory::point(Node node, PathTarget target) {
  switch (target) {
    case PathTarget::own_file:
      redirect(node, path(node));
      break;
    case PathTarget::missing:
      redirect(node, missing_path().string());
      break;
    case PathTarget::directory:
      redirect(node, dir_.string());
      break;
    // On Linux this device opens for writing but fails the write with ENOSPC, whereas a directory
    // already fails at the open.
    case PathTarget::full_device:
      redirect(node, "/dev/full");
      break;
    case PathTarget::null_pointer:
      unset(node);
      break;
  }
}

}  // namespace vanto::testing
