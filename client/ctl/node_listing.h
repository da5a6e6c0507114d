// SPDX-License-Identifier: Apache-2.0
// What every node holds now, one a line or as one JSON document: the printer
// of `status` (the real nodes, or those under --root) and of `sandbox show`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "library.h"

namespace vanto::ctl {

struct ListingPlace {
  std::string root;      // the directory the nodes lie under; empty: the real nodes
  std::string json_key;  // the JSON document's key for it: "dir" or "root"
  bool root_given = false;
  // Ends the listing with a summary line ("summary" in JSON), as status does.
  bool summary = false;
};

// Prints one line per node: its own path, a tab, and what describe() says of
// it, or "write-only (mode 0220)" for a node that grants no one a read (not
// opened, as a sysfs node without a reader refuses even root); with json, one
// JSON document; with place.summary, then "summary", a tab and how many nodes
// were read or found write-only. Returns false when a node is neither a
// readable regular file nor a write-only one.
bool print_node_listing(const std::vector<LibraryNode>& nodes, const ListingPlace& place, bool json,
                        std::ostream& out);

}  // namespace vanto::ctl
