// SPDX-License-Identifier: Apache-2.0
#include "node_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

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

}  // namespace

NodeStatus examine_node(const NodeRoot& root, const std::string& own_path, bool needs_read) {
  NodeStatus status;
  status.path = root.path_of(own_path);
  struct stat file {};
  if (stat(status.path.c_str(), &file) != 0) {
    status.lookup_error = errno;
    status.nearest = nearest_existing(root, own_path);
    return status;
  }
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
  if (S_ISREG(file.st_mode)) {
    status.write_error = access_error(status.path, W_OK);
    if (needs_read) {
      status.read_error = access_error(status.path, R_OK);
    }
  }
  return status;
}

bool is_ready(const NodeStatus& status) {
  return status.lookup_error == 0 && S_ISREG(status.mode) && status.write_error == 0 &&
         status.read_error.value_or(0) == 0;
}

}  // namespace vanto::node_check
