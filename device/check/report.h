// SPDX-License-Identifier: Apache-2.0
// The check's output: one line per node, one for the process (its user and
// SELinux domain), one summary. Fields are separated by tabs; a node's line starts with its
// variable's name, its own path and "ready" or "NOT READY".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "library_nodes.h"
#include "node_status.h"
#include "security_context.h"

namespace vanto::node_check {

// e.g. "gpu_boost_path\t/sys/class/...\tready\treal /sys/devices/...\towner 1000:1000\t
//       mode 0660\tlabel u:object_r:...:s0\twrite yes\tread yes"
std::string node_line(const LibraryNode& node, const NodeStatus& status);

// The line of a node whose variable holds no path.
std::string null_node_line(const LibraryNode& node);

// e.g. "process\tuser 2000:2000\tdomain u:r:shell:s0": the effective ids, which
// the nodes' owners and modes are judged against, and the domain.
std::string process_line(uid_t user, gid_t group, const SecurityContext& domain);

// e.g. "summary\t11 of 12 nodes ready; not ready: gpu_boost_path"
std::string summary_line(std::size_t node_count, const std::vector<std::string>& not_ready);

// The C library's text for an errno value.
std::string error_text(int error);

}  // namespace vanto::node_check
