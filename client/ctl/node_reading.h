// SPDX-License-Identifier: Apache-2.0
// What a node holds, read as a person inspecting a device would: a few KiB at
// most, never blocking, and only from a regular file, so that a directory, a
// FIFO or a device each give one line and the listing goes on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "node_status.h"

namespace vanto::ctl {

// What stands at a path, as the device check names it.
using NodeState = node_check::NodeType;

struct NodeReading {
  NodeState state = NodeState::missing;
  std::string bytes{};     // file: the bytes read
  bool truncated = false;  // file: the node holds more than was read
  std::string error{};     // unreadable: the C library's text for the failure
};

inline constexpr std::size_t node_read_limit = 4096;

// Reads at most limit bytes of the node at path; only a regular file is
// opened, read-only and non-blocking.
NodeReading read_node(const std::string& path, std::size_t limit = node_read_limit);

// A node's reading in one line's worth of words: the content in double quotes
// with C escapes, or what stands there instead ("missing", "a directory",
// "unreadable: Permission denied").
std::string describe(const NodeReading& reading);

// text in double quotes, with C escapes for quotes, backslashes and every byte
// outside printable ASCII.
std::string quoted_text(std::string_view text);

using node_check::error_text;

}  // namespace vanto::ctl
