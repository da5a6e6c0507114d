// SPDX-License-Identifier: Apache-2.0
#include "kit_files.h"

namespace vanto::kit {

// Turns the nodes into genfscon lines, one per distinct real path, so that CPUs sharing a policy
// yield one line and not duplicates.
std::string genfs_contexts_text(const std::vector<KitNode>& nodes) {
  std::string text = generated_file_header() +
                     "#\n"
                     "# The labels of zel-vanto-secure's nodes, on the nodes' own paths: a line\n"
                     "# for the path through a link would label the link, not the node.\n";
  for (const KitNode* node : nodes_by_real_path(nodes)) {
    text += genfscon_line(*node) + "\n";
  }
  return text;
}

// A sysfs node at /sys/a/b gives "genfscon sysfs /a/b" and its label.
std::string genfscon_line(const KitNode& node) {
  std::string line = "genfscon ";
  line += node.filesystem == Filesystem::sysfs ? "sysfs " : "proc ";
  line += path_in_filesystem(node) + " " + label_of(node);
  return line;
}

}  // namespace vanto::kit
