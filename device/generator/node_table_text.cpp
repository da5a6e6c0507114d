// SPDX-License-Identifier: Apache-2.0
#include "kit_files.h"

#include <array>
#include <string_view>

namespace vanto::kit {
namespace {

// Writes the nodes as a tab-separated table for programs to read. The column names and every node
// go through the same row function. Nodes that share a real path each keep their row, unlike in
// the other generated files.
constexpr std::string_view no_value = "-";

std::string row(const std::vector<std::string>& columns) {
  std::string line;
  for (const std::string& column : columns) {
    // An empty line marks the first column, so that column must not be empty itself, or the tab
    // after it would be lost.
    line += line.empty() ? "" : "\t";
    line += column;
  }
  return line + "\n";
}

}  // namespace

std::string node_table_text(const std::vector<KitNode>& nodes) {
  std::string text = row({"node", "index", "cpu", "path", "real_path", "link", "filesystem",
                          "access", "user", "group", "mode", "mode_set_by", "label", "genfscon"});
  for (const KitNode& node : nodes) {
    // These values must stay in the order of the column names above; nothing checks that they
    // match.
    text += row({
        node.library.name,
        std::to_string(node.library.index),
        node.library.cpu ? std::to_string(*node.library.cpu) : std::string(no_value),
        node.library.path,
        node.real_path,
        node.link.value_or(std::string(no_value)),
        node.filesystem == Filesystem::sysfs ? "sysfs" : "proc",
        node.read_by_library ? "read-write" : "write",
        node.user,
        node.group,
        mode_text(node.mode),
        node.mode_set_by == ModeSetBy::init ? "init" : "kernel",
        label_of(node),
        genfscon_line(node),
    });
  }
  return text;
}

}  // namespace vanto::kit
