// SPDX-License-Identifier: Apache-2.0
// What stands at a node and what this process may do with it, found without
// opening it: access() puts the question to the file's mode and to SELinux
// alike. The check may run outside the client's domain, where the policy
// forbids a write-open.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "node_root.h"
#include "security_context.h"

namespace vanto::node_check {

struct NodeStatus {
  std::string path;           // where the node was looked for
  int lookup_error = 0;       // why stat failed; 0 when something stands there
  std::string nearest;        // lookup failed: the longest leading part that exists
  std::string real_path;      // the node's real path, as the device names it
  bool outside_root = false;  // the real path lies outside the root
  int real_path_error = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // type and permission bits
  SecurityContext label;
  int write_error = 0;            // 0: this process may open it for writing
  std::optional<int> read_error;  // for a node that is also read: 0 when it may
};

// Looks at the node whose own path is own_path under root; with needs_read,
// also whether this process may read it.
NodeStatus examine_node(const NodeRoot& root, const std::string& own_path, bool needs_read);

// Whether the library can do its work on the node from this process: a regular
// file that it may write (and read, where it reads).
bool is_ready(const NodeStatus& status);

}  // namespace vanto::node_check
