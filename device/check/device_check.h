// SPDX-License-Identifier: Apache-2.0
// The device check, which vanto-ctl check and vanto-node-check both are:
// whether the library can do its work on this device, found without writing
// anything. Every node must exist and open write-only, the captured node must
// also read as a number the library's capture accepts, and a fresh stamp of
// this build must pass the library's get_tid. Apart from that, each node's
// real path, owner, mode and SELinux label are set against what the device
// kit expects of it: a node may be ready for the library and still differ
// from the kit (a sandbox always does), and the report says both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit_expectation.h"
#include "node_root.h"
#include "node_status.h"
#include "security_context.h"
#include "vanto_rules/node_table.h"

namespace vanto::node_check {

// One node file of the library: its kind and CPU, and the path its variable
// held before anything redirected it (null when it held none).
struct LibraryNode {
  rules::NodeFile file;
  const char* own_path = nullptr;
};

// The library checked, and the two calls the stamp check needs of it.
struct LibraryFacts {
  std::string file;
  std::string version;  // the interface version; empty when unknown
  std::int16_t (*get_tid)(std::int32_t) = nullptr;
  std::uint16_t key_code = 0;
};

// Which half of the kernel's decision refused a node with EACCES.
enum class RefusedBy : std::uint8_t { mode, selinux };

struct NodeCheck {
  LibraryNode node;
  NodeStatus status;
  const KitExpectation* expected = nullptr;  // nothing when the kit has no row for it
  std::optional<RefusedBy> refused_by;       // on EACCES
  std::optional<std::int32_t> number;        // the number the capture takes
  bool ok = false;                           // ready for the library
};

struct CheckReport {
  std::vector<NodeCheck> nodes;
  std::optional<std::string> root;  // --root, when given
  uid_t user = 0;                   // effective ids, which modes are judged by
  gid_t group = 0;
  SecurityContext domain;
  std::string library_file;
  std::string library_version;
  bool stamp_passes = false;
  bool key_code_matches = false;  // the library checks the constant this build mints with
  bool ok = false;
};

// The JSON document's schema version: 1 had the nodes and the stamp only, 2
// the kit's expectations, 3 the kit's verdict and the process.
inline constexpr int check_schema_version = 3;

// Checks the nodes under root ("/" for the device itself).
CheckReport check_device(const std::vector<LibraryNode>& nodes, const LibraryFacts& library,
                         const NodeRoot& root, const std::optional<std::string>& root_given);

// One line per node, then the process, the stamp and the summary; each line
// is a name (a node's own path, C-escaped where it needs it), a tab and tab-
// separated findings, and stays one line whatever bytes a path holds.
std::string report_text(const CheckReport& report);

// The same report as one JSON document, ending with a newline.
std::string report_json(const CheckReport& report);

}  // namespace vanto::node_check
