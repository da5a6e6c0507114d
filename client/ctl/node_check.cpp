// SPDX-License-Identifier: Apache-2.0
#include "node_check.h"

#include <stdexcept>

#include "escaped_text.h"
#include "node_reading.h"
#include "node_root.h"

namespace vanto::ctl {

CheckReport check_nodes(const Library& library, const std::vector<LibraryNode>& nodes,
                        const std::optional<std::string>& root) {
  std::vector<node_check::LibraryNode> checked;
  // The list was taken from the node table, in its order; an empty own path
  // is a variable that held none.
  for (std::size_t at = 0; at < nodes.size() && at < rules::node_files.size(); ++at) {
    const std::string& own_path = nodes.at(at).own_path;
    checked.push_back({rules::node_files.at(at), own_path.empty() ? nullptr : own_path.c_str()});
  }
  int error = 0;
  const std::optional<node_check::NodeRoot> node_root =
      node_check::open_node_root(root.value_or("/"), error);
  if (!node_root) {
    throw std::runtime_error("--root " + shown_word(*root) + ": " + error_text(error));
  }
  const node_check::LibraryFacts facts{.file = library.file,
                                       .version = library.interface_version,
                                       .get_tid = library.get_tid,
                                       .key_code = *library.key_code};
  return node_check::check_device(checked, facts, *node_root, root);
}

}  // namespace vanto::ctl
