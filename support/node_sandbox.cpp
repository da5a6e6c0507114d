// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/node_sandbox.h"

#include "zel_vanto_secure_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vanto::testing {
namespace {

// Load-time values of the path variables, taken before any test stores into them.
const std::array<const char*, node_count> load_time_paths = {
    cpu_boost_path[0], cpu_boost_path[1],        cpu_boost_path[2],      cpu_boost_path[3],
    cpu_boost_path[4], cpu_boost_path[5],        cpu_boost_path[6],      cpu_boost_path[7],
    gpu_boost_path,    high_cpu_util_boost_path, low_latency_boost_path, thread_pipeline_path,
};

// Prefers /dev/shm, which is held in memory on Linux, and falls back to the temporary directory
// when it is absent or cannot be checked.
std::filesystem::path scratch_root() {
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored)) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace

// Truncation leaves nothing of a longer earlier text: "7" written over "100" reads back as "7".
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The marker keeps a missing file distinct from an empty one, which reads as an empty string.
    return "<missing>";
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Undoes what a test or a capture left in the exported variables: the capture is pending again and
// the nodes have their load-time paths.
void reset_library_state() {
  is_apply_first_time = true;
  std::memset(stored_val, 0, sizeof stored_val);
  saved_val = 0;
  key_code = VANTO_ACCESS_CONSTANT;
  for (std::size_t i = 0; i < node_count; ++i) {
    path_variable(static_cast<Node>(i)) = load_time_paths.at(i);
  }
}

NodeSandbox::NodeSandbox(const std::string& gpu_text) {
  std::string pattern = (scratch_root() / "vanto-nodes-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a directory like " + pattern);
  }
  dir_ = pattern;
  // Comes before the loop, which then overrides the load-time paths just restored.
  reset_library_state();
  for (std::size_t i = 0; i < node_count; ++i) {
    const auto node = static_cast<Node>(i);
    paths_.at(i) = (dir_ / node_name(node)).string();
    // Only the GPU node starts with text, since the capture needs a number there; the others start
    // empty, so any content shows a write.
    write_file(paths_.at(i), node == Node::gpu ? gpu_text : "");
    path_variable(node) = paths_.at(i).c_str();
  }
}

NodeSandbox::~NodeSandbox() {
  // Runs while paths_ and redirects_ still exist, so the library is not left with pointers into
  // freed strings.
  reset_library_state();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

const std::string& NodeSandbox::path(Node node) const {
  return paths_.at(static_cast<std::size_t>(node));
}

void NodeSandbox::put(Node node, const std::string& text) const { write_file(path(node), text); }

std::string NodeSandbox::read(Node node) const { return read_file(path(node)); }

void NodeSandbox::clear_all() const {
  for (const auto& node_path : paths_) {
    write_file(node_path, "");
  }
}

void NodeSandbox::clear_all_except(Node kept) const {
  for (std::size_t i = 0; i < node_count; ++i) {
    if (static_cast<Node>(i) != kept) {
      write_file(paths_.at(i), "");
    }
  }
}

// The node's string in redirects_ owns the text the variable points to. path() and read() still
// refer to the sandbox's own file afterwards.
void NodeSandbox::redirect(Node node, const std::string& target) {
  auto& kept = redirects_.at(static_cast<std::size_t>(node));
  kept = target;
  path_variable(node) = kept.c_str();
}

void NodeSandbox::unset(Node node) { path_variable(node) = nullptr; }

void NodeSandbox::point(Node node, NodeTarget target) {
  switch (target) {
    case NodeTarget::own_file:
      redirect(node, path(node));
      break;
    case NodeTarget::missing:
      redirect(node, missing_path().string());
      break;
    case NodeTarget::directory:
      redirect(node, dir_.string());
      break;
    case NodeTarget::full_device:
      // Lets the open succeed and the write fail, unlike the missing path, where the open itself
      // fails.
      redirect(node, "/dev/full");
      break;
    case NodeTarget::null_pointer:
      unset(node);
      break;
  }
}

std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Points descriptor 2 at a temporary file, which catches output written past the stdio buffer too.
// Flushing first keeps earlier buffered text out of the capture.
StderrCapture::StderrCapture() {
  (void)std::fflush(stderr);
  char name[] = "/tmp/vanto-stderr-XXXXXX";
  capture_fd_ = mkstemp(name);
  if (capture_fd_ < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  // The file lives on through its descriptor, so closing it is the only cleanup needed.
  unlink(name);
  // Close-on-exec keeps this copy of the real stderr out of programs a test starts.
  saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  dup2(capture_fd_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() { finish(); }

std::string StderrCapture::finish() {
  // A saved_fd_ of -1 marks a finished capture: a repeated call, such as the destructor's, returns
  // the same text and closes nothing twice.
  if (saved_fd_ < 0) {
    return text_;
  }
  (void)std::fflush(stderr);
  // Restored only after the flush, so that buffered text still lands in the capture.
  dup2(saved_fd_, STDERR_FILENO);
  close(saved_fd_);
  saved_fd_ = -1;
  // Both descriptors share one offset, which the writes moved: after 20 bytes, a read without this
  // seek would start at 20 and find nothing.
  lseek(capture_fd_, 0, SEEK_SET);
  char buffer[4096];
  ssize_t count = 0;
  // Reads in pieces until the end: 5000 bytes arrive as, say, 4096 and 904, then 0 stops the loop.
  while ((count = ::read(capture_fd_, buffer, sizeof buffer)) > 0) {
    text_.append(buffer, static_cast<std::size_t>(count));
  }
  close(capture_fd_);
  capture_fd_ = -1;
  return text_;
}

}  // namespace vanto::testing
