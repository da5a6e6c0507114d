// SPDX-License-Identifier: Apache-2.0
// `vanto-ctl check`: whether the library can do its work on this device,
// found without writing anything. Every node must exist and open write-only,
// the GPU node must also read as a number the library's capture accepts, and a
// fresh stamp of this build must pass the loaded library's get_tid. Each node's
// real path, owner, mode and SELinux label are set against what the device
// kit expects of it.
//
// A node is opened for writing only where access() says this process may
// write it: the kernel answers access() from the mode and SELinux alike,
// without an open. Outside the client's domain (a shell on the device) the
// policy forbids the write-open, so check never makes one there, and reports
// owner, mode and label instead; inside it, the open confirms the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kit_expectation.h"
#include "library.h"
#include "library_nodes.h"
#include "node_reading.h"
#include "node_status.h"
#include "security_context.h"

namespace vanto::ctl {

// Which half of the kernel's decision refused a node with EACCES.
enum class RefusedBy { mode, selinux };

struct NodeCheck {
  const LibraryNode* node = nullptr;
  std::string path;  // where the node was looked for
  NodeType type{NodeState::missing};
  node_check::NodeStatus status;             // real path, owner, mode, label, access
  const KitExpectation* expected = nullptr;  // nothing when the kit has no row for it
  std::optional<int> open_error;             // set when it may not, or cannot, open write-only
  bool open_tried = false;                   // access() allowed it, and it was opened
  std::optional<RefusedBy> refused_by;       // on EACCES
  std::optional<NodeReading> reading;        // the GPU node's text, when it was read
  std::optional<std::int32_t> number;        // the number the capture takes from it
  bool ok = false;
};

struct CheckReport {
  std::vector<NodeCheck> nodes;
  std::optional<std::string> root;  // --root, when given
  node_check::SecurityContext domain;
  std::string library_file;
  std::string library_version;
  bool stamp_passes = false;
  bool key_code_matches = false;  // the library checks the constant this build mints with
  bool ok = false;
};

// The JSON document's schema version: 1 had the nodes and the stamp only.
inline constexpr int check_schema_version = 2;

CheckReport check_nodes(const Library& library, const std::vector<LibraryNode>& nodes,
                        const std::optional<std::string>& root);

// Why a refused node was refused, in words: the owner and mode against the
// kit's, or the label against the kit's.
std::string refusal_cause(const NodeCheck& check);

// One line per node (its own path, a tab, "ok: ..." or "FAIL: ...", then its
// real path, owner and mode, and label), one for the domain, one for the
// stamp and a summary.
void print_check(const CheckReport& report, std::ostream& out);

// The same report as one JSON document.
void print_check_json(const CheckReport& report, std::ostream& out);

}  // namespace vanto::ctl
