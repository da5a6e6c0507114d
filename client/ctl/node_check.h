// SPDX-License-Identifier: Apache-2.0
// `vanto-ctl check`: whether the library can do its work on this device,
// found without writing anything. Every node must exist and open write-only,
// the GPU node must also read as a number the library's capture accepts, and a
// fresh stamp of this build must pass the loaded library's get_tid.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library.h"
#include "library_nodes.h"
#include "node_reading.h"

namespace vanto::ctl {

struct NodeCheck {
  const LibraryNode* node = nullptr;
  std::string path;  // where the node was looked for
  NodeType type{NodeState::missing};
  std::optional<int> open_error;       // set when opening write-only failed
  std::optional<NodeReading> reading;  // the GPU node's text, when it was read
  std::optional<std::int32_t> number;  // the number the capture takes from it
  bool ok = false;
};

struct CheckReport {
  std::vector<NodeCheck> nodes;
  bool stamp_passes = false;
  bool key_code_matches = false;  // the library checks the constant this build mints with
  bool ok = false;
};

CheckReport check_nodes(const Library& library, const std::vector<LibraryNode>& nodes);

// One line per node (its own path, a tab, "ok: ..." or "FAIL: ..."), then one
// for the stamp.
void print_check(const CheckReport& report, std::ostream& out);

// The same report as one JSON document.
void print_check_json(const CheckReport& report, std::ostream& out);

}  // namespace vanto::ctl
