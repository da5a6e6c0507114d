// SPDX-License-Identifier: Apache-2.0
#include "node_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "file_descriptor.h"
#include "vanto_rules/gpu_text.h"

namespace vanto::node_check {
namespace {

// Bionic refuses AT_EACCESS (Android runs nothing with an effective id other
// than its real one, so plain access answers the same there); elsewhere the
// effective ids are the ones an open would be judged by.
#if defined(__BIONIC__)
constexpr int access_flags = 0;
#else
constexpr int access_flags = AT_EACCESS;
#endif

int access_error(const std::string& path, int mode) {
  return faccessat(AT_FDCWD, path.c_str(), mode, access_flags) == 0 ? 0 : errno;
}

}  // namespace

NodeType type_of(mode_t mode) {
  if (S_ISREG(mode)) {
    return NodeType::file;
  }
  if (S_ISDIR(mode)) {
    return NodeType::directory;
  }
  if (S_ISFIFO(mode)) {
    return NodeType::fifo;
  }
  if (S_ISCHR(mode)) {
    return NodeType::character_device;
  }
  if (S_ISBLK(mode)) {
    return NodeType::block_device;
  }
  if (S_ISSOCK(mode)) {
    return NodeType::socket;
  }
  return NodeType::other;
}

namespace {

// The file an O_PATH descriptor stands for, opened afresh with flags: the
// same file, whatever its path names by now.
int reopen(int path_fd, int flags) {
  const std::string link = "/proc/self/fd/" + std::to_string(path_fd);
  return open(link.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

NodeReading read_captured(int path_fd) {
  NodeReading reading;
  const FileDescriptor fd(reopen(path_fd, O_RDONLY));
  if (!fd.is_open()) {
    reading.error = errno;
    return reading;
  }
  // One byte more than the capture reads tells whether the node holds more.
  std::string bytes(rules::capture_read_size + 1, '\0');
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t count = read(fd.get(), &bytes[total], bytes.size() - total);
    if (count == 0) {
      break;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      reading.error = errno;
      return reading;
    }
    total += static_cast<std::size_t>(count);
  }
  reading.read = true;
  reading.truncated = total > rules::capture_read_size;
  bytes.resize(reading.truncated ? rules::capture_read_size : total);
  reading.bytes = std::move(bytes);
  return reading;
}

// The longest leading part of the node's own path that exists under the root
// ("/" at the least).
std::string nearest_existing(const NodeRoot& root, std::string own_path) {
  while (true) {
    const std::string::size_type slash = own_path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
      return "/";
    }
    own_path.resize(slash);
    struct stat status {};
    if (stat(root.path_of(own_path).c_str(), &status) == 0) {
      return own_path;
    }
  }
}

struct TypeTexts {
  const char* name;
  const char* words;
};

// In the order of NodeType.
constexpr std::array<TypeTexts, 9> type_texts = {{
    {"file", "a file"},
    {"missing", "missing"},
    {"directory", "a directory"},
    {"fifo", "a FIFO"},
    {"character device", "a character device"},
    {"block device", "a block device"},
    {"socket", "a socket"},
    {"other", "not a regular file"},
    {"unreadable", "unreadable"},
}};
static_assert(static_cast<std::size_t>(NodeType::unreadable) + 1 == type_texts.size());

}  // namespace

NodeStatus examine_node(const NodeRoot& root, const std::string& own_path, bool captured) {
  NodeStatus status;
  status.path = root.path_of(own_path);
  const FileDescriptor path_fd(open(status.path.c_str(), O_PATH | O_CLOEXEC));
  struct stat file {};
  if (!path_fd.is_open() || fstat(path_fd.get(), &file) != 0) {
    status.lookup_error = errno;
    if (status.lookup_error == ENOENT || status.lookup_error == ENOTDIR) {
      status.type = NodeType::missing;
      status.nearest = nearest_existing(root, own_path);
    } else {
      status.type = NodeType::unreadable;
    }
    return status;
  }
  status.type = type_of(file.st_mode);
  status.owner = file.st_uid;
  status.group = file.st_gid;
  status.mode = file.st_mode;

  char real_path[PATH_MAX];
  if (realpath(status.path.c_str(), real_path) != nullptr) {
    const std::optional<std::string> inside = root.inside(real_path);
    status.outside_root = !inside;
    status.real_path = inside ? *inside : std::string(real_path);
  } else {
    status.real_path_error = errno;
  }
  status.label = file_label(status.path);
  if (status.type != NodeType::file) {
    return status;
  }
  status.write_error = access_error(status.path, W_OK);
  if (status.write_error != 0) {
    status.open_error = status.write_error;
  } else {
    status.open_tried = true;
    const FileDescriptor fd(reopen(path_fd.get(), O_WRONLY));
    if (!fd.is_open()) {
      status.open_error = errno;
    }
  }
  if (captured) {
    status.read_error = access_error(status.path, R_OK);
    if (*status.read_error == 0) {
      status.reading = read_captured(path_fd.get());
    } else {
      status.reading = NodeReading{};
      status.reading->error = *status.read_error;
    }
  }
  return status;
}

const char* type_name(NodeType type) { return type_texts.at(static_cast<std::size_t>(type)).name; }

const char* type_words(NodeType type) {
  return type_texts.at(static_cast<std::size_t>(type)).words;
}

// strerror rather than std::generic_category(): a virtual call into the C++
// library, which vanto-node-check links in without CFI type information,
// would fail a CFI check. The check runs on one thread.
std::string error_text(int error) {
  return std::strerror(error);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace vanto::node_check
