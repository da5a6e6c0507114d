// SPDX-License-Identifier: Apache-2.0
// The files the kit generates from its nodes and settings: the
// machine-readable node table, the genfs_contexts lines, the init fragment,
// the ueventd.rc lines, and the boost service's init entry and file_contexts
// lines.
#pragma once

#include <string>
#include <vector>

#include "kit_nodes.h"
#include "kit_settings.h"

namespace vanto::kit {

// One line of tab-separated columns per node, after a line of column names;
// "-" where a column does not apply.
[[nodiscard]] std::string node_table_text(const std::vector<KitNode>& nodes);

[[nodiscard]] std::string genfs_contexts_text(const std::vector<KitNode>& nodes);

[[nodiscard]] std::string init_fragment_text(const std::vector<KitNode>& nodes);

[[nodiscard]] std::string ueventd_lines_text(const std::vector<KitNode>& nodes);

// The service's entry and the making of its state directory, for
// /vendor/etc/init: it runs as the user and group that own the nodes.
[[nodiscard]] std::string service_init_text(const KitSettings& settings);

// The labels of the service's executable, socket and state directory.
[[nodiscard]] std::string file_contexts_text();

// The first lines of each generated file that people read: the licence and
// where the file comes from.
[[nodiscard]] std::string generated_file_header();

}  // namespace vanto::kit
