// SPDX-License-Identifier: Apache-2.0
// What a node holds, read as a person inspecting a device would: a few KiB at
// most, never blocking, and only from a regular file, so that a directory, a
// FIFO or a device each give one line and the listing goes on; and the listing
// of every node that `status` and `sandbox show` print.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "loaded_library.h"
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

// Prints one line per node: its own path, a tab, and what describe() says of
// it, or "write-only (mode 0220)" for a node that grants no one a read (not
// opened, as a sysfs node without a reader refuses even root); with json, one
// JSON document. The nodes lie under root when given. For status, then
// "summary", a tab and how many nodes were read or found write-only. Returns
// false when a node is neither a readable regular file nor a write-only one.
bool print_node_listing(const std::vector<LibraryNode>& nodes,
                        const std::optional<std::string>& root, bool status, bool json,
                        std::ostream& out);

}  // namespace vanto::ctl
