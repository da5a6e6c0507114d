// SPDX-License-Identifier: Apache-2.0
#include "sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "file_descriptor.h"
#include "node_reading.h"
#include "node_root.h"

namespace vanto::ctl {
namespace {

constexpr mode_t directory_mode = 0755;
constexpr mode_t file_mode = 0644;
constexpr const char* marker_text = "A sandbox device of zel-vanto-secure, made by vanto-ctl.\n";

[[noreturn]] void fail(const std::string& what, const std::string& path, int error_number) {
  throw SandboxError(what + " " + path + ": " + error_text(error_number));
}

bool holds_marker(const std::filesystem::path& dir) {
  struct stat status {};
  return lstat((dir / sandbox_marker).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void write_text(const FileDescriptor& fd, const char* text, const std::string& path) {
  const std::size_t length = std::strlen(text);
  const ssize_t written = write(fd.get(), text, length);
  if (written < 0) {
    fail("cannot write", path, errno);
  }
  if (static_cast<std::size_t>(written) != length) {
    throw SandboxError("cannot write " + path + ": the write was cut short");
  }
}

// A new file at name under parent, which must not exist yet.
void create_file(int parent, const std::string& name, const char* text, const std::string& path) {
  const FileDescriptor fd(openat(parent, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode));
  if (!fd.is_open()) {
    fail("cannot create", path, errno);
  }
  write_text(fd, text, path);
}

// The directory name under parent, made when it is missing; a symlink there is
// refused, never followed.
FileDescriptor enter_directory(int parent, const std::string& name, const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileDescriptor fd(
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.is_open()) {
      return fd;
    }
    const int error_number = errno;
    struct stat status {};
    if (error_number == ELOOP ||
        (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode))) {
      throw SandboxError("cannot create nodes under " + path +
                         ": it is a symlink, which sandbox init never follows");
    }
    if (error_number != ENOENT) {
      fail("cannot enter", path, error_number);
    }
    if (mkdirat(parent, name.c_str(), directory_mode) != 0 && errno != EEXIST) {
      fail("cannot create", path, errno);
    }
  }
  fail("cannot enter", path, ENOENT);
}

enum class NodeAction { created, kept, reset };

// Puts the node's starting text at name under parent, or leaves what is there.
NodeAction place_node(int parent, const std::string& name, const char* text,
                      const std::string& path, bool reset) {
  struct stat status {};
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      fail("cannot look at", path, errno);
    }
    create_file(parent, name, text, path);
    return NodeAction::created;
  }
  if (!reset) {
    return NodeAction::kept;
  }
  if (S_ISDIR(status.st_mode)) {
    throw SandboxError("cannot reset " + path + ": it is a directory");
  }
  if (!S_ISREG(status.st_mode)) {
    // A symlink, FIFO or device is replaced by a file, never written through.
    if (unlinkat(parent, name.c_str(), 0) != 0) {
      fail("cannot replace", path, errno);
    }
    create_file(parent, name, text, path);
    return NodeAction::reset;
  }
  const FileDescriptor fd(
      openat(parent, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.is_open()) {
    fail("cannot reset", path, errno);
  }
  write_text(fd, text, path);
  return NodeAction::reset;
}

std::vector<std::string> path_components(const std::string& own_path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= own_path.size()) {
    const std::size_t end = std::min(own_path.find('/', start), own_path.size());
    if (end > start) {
      components.push_back(own_path.substr(start, end - start));
    }
    start = end + 1;
  }
  return components;
}

NodeAction init_node(int sandbox, const LibraryNode& node, const std::string& dir, bool reset) {
  const std::vector<std::string> components = path_components(node.own_path);
  if (components.empty()) {
    throw SandboxError("the library names a node with an empty path");
  }
  std::string path = dir;
  FileDescriptor current(fcntl(sandbox, F_DUPFD_CLOEXEC, 0));
  if (!current.is_open()) {
    fail("cannot enter", dir, errno);
  }
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    path += "/" + components[i];
    current = enter_directory(current.get(), components[i], path);
  }
  path += "/" + components.back();
  return place_node(current.get(), components.back(), starting_text(node.index), path, reset);
}

bool is_root_directory(int fd) {
  struct stat opened {};
  struct stat root {};
  return fstat(fd, &opened) == 0 && stat("/", &root) == 0 && opened.st_dev == root.st_dev &&
         opened.st_ino == root.st_ino;
}

std::string count_text(std::size_t count, const char* what) {
  return std::to_string(count) + (count == 1 ? " node " : " nodes ") + what;
}

}  // namespace

const char* starting_text(rules::NodeIndex node) {
  if (node == rules::NodeIndex::gpu_boost) {
    return "60\n";
  }
  return rules::is_thread_node(node) ? "0 0\n" : "0\n";
}

std::string sandbox_refusal(const std::string& dir) {
  if (dir.empty()) {
    return "the sandbox directory is empty, which would mean the real nodes";
  }
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(dir, error);
  if (!error && resolved == resolved.root_path()) {
    return "refusing " + dir + ": a sandbox there would be the device's own nodes";
  }
  const std::filesystem::file_status status = std::filesystem::status(dir, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return {};
  }
  if (error) {
    return "cannot look at " + dir + ": " + error.message();
  }
  if (status.type() != std::filesystem::file_type::directory) {
    return dir + " is not a directory";
  }
  const bool empty = std::filesystem::is_empty(dir, error);
  if (error) {
    return "cannot look into " + dir + ": " + error.message();
  }
  if (!empty && !holds_marker(dir)) {
    return dir + " is not empty and is no sandbox (it has no " + sandbox_marker +
           " file): name a new or empty directory";
  }
  return {};
}

std::string init_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir,
                         bool reset) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    throw SandboxError("cannot create " + dir + ": " + error.message());
  }
  const FileDescriptor sandbox(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!sandbox.is_open()) {
    fail("cannot open", dir, errno);
  }
  if (is_root_directory(sandbox.get())) {
    throw SandboxError("refusing " + dir + ": a sandbox there would be the device's own nodes");
  }
  struct stat marker {};
  if (fstatat(sandbox.get(), sandbox_marker, &marker, AT_SYMLINK_NOFOLLOW) != 0) {
    create_file(sandbox.get(), sandbox_marker, marker_text, dir + "/" + sandbox_marker);
  }

  std::size_t created = 0;
  std::size_t kept = 0;
  std::size_t started_over = 0;
  for (const LibraryNode& node : nodes) {
    switch (init_node(sandbox.get(), node, dir, reset)) {
      case NodeAction::created:
        ++created;
        break;
      case NodeAction::kept:
        ++kept;
        break;
      case NodeAction::reset:
        ++started_over;
        break;
    }
  }

  std::string line = "sandbox " + dir + ":";
  const char* separator = " ";
  if (created > 0) {
    line.append(separator).append(count_text(created, "created"));
    separator = ", ";
  }
  if (started_over > 0) {
    line.append(separator).append(count_text(started_over, "reset to their starting texts"));
    separator = ", ";
  }
  if (kept > 0) {
    line.append(separator).append(count_text(kept, "kept as they were (--reset starts them over)"));
  }
  return line;
}

bool show_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir, bool json,
                  std::ostream& out) {
  bool complete = true;
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const LibraryNode& node : nodes) {
    const NodeReading reading = read_node(path_under(dir, node.own_path));
    complete = complete && reading.state == NodeState::file;
    if (!json) {
      out << node.own_path << '\t' << describe(reading) << '\n';
      continue;
    }
    nlohmann::ordered_json entry = {{"node", node.own_path}, {"state", state_name(reading.state)}};
    if (reading.state == NodeState::file) {
      entry["content"] = reading.bytes;
      entry["truncated"] = reading.truncated;
    } else if (reading.state == NodeState::unreadable) {
      entry["error"] = reading.error;
    }
    entries.push_back(std::move(entry));
  }
  if (json) {
    const nlohmann::ordered_json document = {
        {"dir", dir}, {"nodes", std::move(entries)}, {"complete", complete}};
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  }
  return complete;
}

}  // namespace vanto::ctl
