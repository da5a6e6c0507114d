// SPDX-License-Identifier: Apache-2.0
// What stands at a node and what this process may do with it. The node is
// looked at through an O_PATH descriptor first, which opens nothing: only a
// regular file (a kernel attribute file is one) is then opened, through that
// descriptor, so that a path swapped for a device or a FIFO in the meantime
// is never opened. A write-open is tried only where access() says this
// process may write: outside the client's domain the policy forbids it, so
// the check makes none there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "node_root.h"
#include "security_context.h"

namespace vanto::node_check {

// What stands at a path, following symlinks as the library's open does.
enum class NodeType : std::uint8_t {
  file,
  missing,
  directory,
  fifo,
  character_device,
  block_device,
  socket,
  other,
  unreadable,  // the lookup itself failed
};

// The captured node's text, as the capture's one read gives it.
struct NodeReading {
  bool read = false;  // false: error says why
  int error = 0;
  std::string bytes;       // at most the capture's read size
  bool truncated = false;  // the node holds more
};

struct NodeStatus {
  std::string path;  // where the node was looked for
  NodeType type = NodeType::missing;
  int lookup_error = 0;       // missing or unreadable: why the lookup failed
  std::string nearest;        // missing: the longest leading part that exists
  std::string real_path;      // the node's real path, as the device names it
  bool outside_root = false;  // the real path lies outside the root
  int real_path_error = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // type and permission bits
  SecurityContext label;
  int write_error = 0;                 // access(W_OK): 0 when it may open it for writing
  std::optional<int> read_error;       // access(R_OK), for a node the library also reads
  bool open_tried = false;             // the write-open was made
  std::optional<int> open_error;       // it may not, or could not, be opened for writing
  std::optional<NodeReading> reading;  // the captured node's text
};

// Looks at the node whose own path is own_path under root; with captured,
// also whether this process may read it, and what it reads.
NodeStatus examine_node(const NodeRoot& root, const std::string& own_path, bool captured);

// Whether something stands there that could be looked at.
[[nodiscard]] inline bool found(const NodeStatus& status) {
  return status.type != NodeType::missing && status.type != NodeType::unreadable;
}

// What a file's mode says it is.
NodeType type_of(mode_t mode);

// The type's name in JSON ("file", "character device", ...) and in words ("a
// file", "a character device", ...).
const char* type_name(NodeType type);
const char* type_words(NodeType type);

// The C library's text for an errno value.
std::string error_text(int error);

}  // namespace vanto::node_check
