// SPDX-License-Identifier: Apache-2.0
// What every node holds now, one a line or as one JSON document: the printer
// of `status` (the real nodes, or those under --root) and of `sandbox show`.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library.h"

namespace vanto::ctl {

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
