// SPDX-License-Identifier: Apache-2.0
// One write of one text to one node: open, write, close, within the call.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "vanto_rules/node_text.h"

namespace vanto::tunables {

// Opens path write-only (never creating, truncating or appending), writes the
// whole text in a single write and closes the node on every path. Returns the
// write's result, or -1 when the node cannot be opened.
[[nodiscard]] inline std::int32_t write_node(const char* path,
                                             const rules::NodeText& text) noexcept {
  if (path == nullptr) {
    return -1;
  }
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  const ssize_t written = write(fd, text.data(), text.size());
  (void)close(fd);
  return static_cast<std::int32_t>(written);
}

}  // namespace vanto::tunables
