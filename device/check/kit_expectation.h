// SPDX-License-Identifier: Apache-2.0
// What the device kit expects of one node: the real path it labels, the owner
// and mode its init fragment gives (or the kernel's own, for a sysctl entry)
// and the SELinux label. The rows are compiled in from the kit's node table.
#pragma once

#include <string_view>

namespace vanto::node_check {

struct KitExpectation {
  std::string_view path;  // the library's own path of the node
  std::string_view real_path;
  bool read_by_library = false;  // the GPU node, which the capture reads
  std::string_view user;
  std::string_view group;
  unsigned int mode = 0;
  bool mode_set_by_init = true;  // false: the kernel keeps the mode (sysctl)
  std::string_view label;
  std::string_view genfscon;  // the kit's genfs_contexts line for the node
};

// The kit's row for a node's own path; nothing for a path the kit does not
// know (a library built with other paths, or a build without the table).
const KitExpectation* kit_expectation(std::string_view own_path);

}  // namespace vanto::node_check
