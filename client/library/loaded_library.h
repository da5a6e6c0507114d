// SPDX-License-Identifier: Apache-2.0
// The library as the programs that load it use it (vanto-ctl, vanto-boostd):
// loaded at run time by its file name, with every function and variable they
// need resolved by name.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "vanto_rules/node_table.h"
#include "zel_vanto_secure.h"

namespace vanto {

// Addresses inside the loaded library. The types come from the public header,
// so a change of the interface shows up here as a compile error.
struct Library {
  decltype(&::apply_value) apply_value = nullptr;
  decltype(&::get_tid) get_tid = nullptr;
  decltype(&::get_sysfs_node_index) get_sysfs_node_index = nullptr;

  decltype(&::key_code) key_code = nullptr;
  // Each node kind's path variable, in the node table's order: a path, or
  // for a per-CPU kind the first of its array of paths.
  std::array<const char**, rules::node_kinds.size()> path_variables{};
  decltype(&::is_apply_first_time) is_apply_first_time = nullptr;
  decltype(&::saved_val) saved_val = nullptr;
  decltype(&::stored_val) stored_val = nullptr;

  // The file the loader found, and the interface version its names carry
  // (empty when they carry none, as an unversioned stand-in's do).
  std::string file;
  std::string interface_version;

  // The variable that holds the path of one node file; nothing for an index
  // without a node.
  [[nodiscard]] const char** path_variable(rules::NodeIndex index, int cpu = 0) const;
};

// Loads file (a bare file name goes through the loader's search path, this
// program's RUNPATH included) and checks that every name of the library's
// export list resolves; the error thrown names each one that does not. The
// library stays loaded for the life of the process.
Library load_library(const std::string& file);

// A node file the library writes, as its exported path variable names it.
struct LibraryNode {
  rules::NodeIndex index;
  // The path the variable held when the list was taken: the node's own path.
  std::string own_path;
  // The library's variable; storing another pointer redirects the node.
  const char** variable;
};

// Every node file in the node table's order. Take the list before anything is
// redirected.
std::vector<LibraryNode> library_nodes(const Library& library);

// --root for requests: every path variable of the library pointed under one
// directory (the device check looks there by a NodeRoot of its own instead).
// Points each node's variable at root followed by the node's own path. The
// library keeps pointers into the paths returned, which must outlive its use.
std::vector<std::string> redirect_nodes(const std::vector<LibraryNode>& nodes,
                                        const std::string& root);

// root followed by own_path, with no doubled slash between them.
std::string path_under(const std::string& root, const std::string& own_path);

}  // namespace vanto
