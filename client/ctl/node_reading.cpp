// SPDX-License-Identifier: Apache-2.0
#include "node_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "escaped_text.h"
#include "file_descriptor.h"

namespace vanto::ctl {
namespace {

NodeReading unreadable(int error_number) {
  return {.state = NodeState::unreadable, .error = error_text(error_number)};
}

}  // namespace

NodeReading read_node(const std::string& path, std::size_t limit) {
  // What stands there, following symlinks as the library's open does.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? NodeReading{} : unreadable(errno);
  }
  if (const NodeState state = node_check::type_of(status.st_mode); state != NodeState::file) {
    return {state};
  }
  // Non-blocking and checked again once open: the path may have become a FIFO
  // or a device since it was looked at.
  const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.is_open()) {
    return unreadable(errno);
  }
  if (fstat(fd.get(), &status) != 0) {
    return unreadable(errno);
  }
  if (const NodeState state = node_check::type_of(status.st_mode); state != NodeState::file) {
    return {state};
  }

  // One byte more than the limit tells whether the node holds more.
  NodeReading reading{NodeState::file};
  reading.bytes.resize(limit + 1);
  std::size_t total = 0;
  while (total < reading.bytes.size()) {
    const ssize_t count = read(fd.get(), &reading.bytes[total], reading.bytes.size() - total);
    if (count == 0) {
      break;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return unreadable(errno);
    }
    total += static_cast<std::size_t>(count);
  }
  reading.truncated = total > limit;
  reading.bytes.resize(reading.truncated ? limit : total);
  return reading;
}

std::string describe(const NodeReading& reading) {
  switch (reading.state) {
    case NodeState::file:
      return quoted_text(reading.bytes) +
             (reading.truncated ? " (the first " + std::to_string(reading.bytes.size()) + " bytes)"
                                : std::string());
    case NodeState::unreadable:
      return "unreadable: " + reading.error;
    default:
      return node_check::type_words(reading.state);
  }
}

std::string quoted_text(std::string_view text) {
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on
  // "literal" + std::string&&.
  std::string quoted = "\"";
  quoted.append(c_escaped(text)).append("\"");
  return quoted;
}

}  // namespace vanto::ctl
