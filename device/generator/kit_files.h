// SPDX-License-Identifier: Apache-2.0
// The files the kit generates from its nodes: the machine-readable node
// table, the genfs_contexts lines, the init fragment and the ueventd.rc lines.
#pragma once

#include <string>
#include <vector>

#include "kit_nodes.h"

namespace vanto::kit {

// One line of tab-separated columns per node, after a line of column names;
// "-" where a column does not apply.
[[nodiscard]] std::string node_table_text(const std::vector<KitNode>& nodes);

[[nodiscard]] std::string genfs_contexts_text(const std::vector<KitNode>& nodes);

[[nodiscard]] std::string init_fragment_text(const std::vector<KitNode>& nodes);

[[nodiscard]] std::string ueventd_lines_text(const std::vector<KitNode>& nodes);

// The first lines of each generated file that people read: the licence and
// where the file comes from.
[[nodiscard]] std::string generated_file_header();

}  // namespace vanto::kit
