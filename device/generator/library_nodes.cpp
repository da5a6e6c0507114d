// SPDX-License-Identifier: Apache-2.0
#include "library_nodes.h"

#include <limits>
#include <map>
#include <string_view>

#include "kit_error.h"
#include "vanto_rules/linked_node_paths.h"
#include "vanto_rules/node_table.h"
#include "zel_vanto_secure.h"

namespace vanto::kit {
namespace {

LibraryNode node(std::string_view name, std::int16_t index, const char* path,
                 std::optional<int> cpu = std::nullopt) {
  if (path == nullptr) {
    throw KitError("the library's path of ", name, " is a null pointer");
  }
  return LibraryNode{.name = std::string(name), .index = index, .cpu = cpu, .path = path};
}

// Every node index that get_sysfs_node_index gives for some code, with the
// first code that selects it.
std::map<std::int16_t, std::int16_t> selected_indices() {
  std::map<std::int16_t, std::int16_t> indices;
  // The counter is an int because an int16_t could never exceed 32767, and the loop would not end.
  for (int code = std::numeric_limits<std::int16_t>::min();
       code <= std::numeric_limits<std::int16_t>::max(); ++code) {
    const auto node_code = static_cast<std::int16_t>(code);
    const std::int16_t index = get_sysfs_node_index(node_code);
    if (index != ZEL_VANTO_SECURE_INDEX_NO_SUCH_NODE) {
      // emplace keeps the first entry, so the lowest code stays with each index. The map's order
      // by index becomes the order of the nodes.
      indices.emplace(index, node_code);
    }
  }
  return indices;
}

}  // namespace

std::vector<LibraryNode> library_nodes() {
  const std::map<std::int16_t, std::int16_t> selected = selected_indices();
  for (const auto& [index, code] : selected) {
    if (index != ZEL_VANTO_SECURE_INDEX_NO_NODE &&
        !rules::node_kind(static_cast<rules::NodeIndex>(index))) {
      throw KitError("node index ", std::to_string(index), ", which node code ",
                     std::to_string(code),
                     " selects, is not known to the kit: give it a path, a label and a mode");
    }
  }
  std::vector<LibraryNode> nodes;
  for (const rules::NodeFile& file : rules::node_files) {
    const auto index = static_cast<std::int16_t>(file.kind.index);
    if (selected.contains(index)) {
      nodes.push_back(node(file.kind.name, index, *rules::linked_path_variable(file), file.cpu));
    }
  }
  return nodes;
}

}  // namespace vanto::kit
