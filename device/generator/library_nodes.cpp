// SPDX-License-Identifier: Apache-2.0
#include "library_nodes.h"

#include <limits>
#include <map>

#include "kit_error.h"
#include "zel_vanto_secure.h"

namespace vanto::kit {
namespace {

// Asks the library which nodes it has, instead of keeping a list here. selected_indices tries
// every 16-bit node code and collects the distinct indices; library_nodes then turns each index
// into one LibraryNode, or one per CPU for the CPU boost, with the path read from the library's
// variable. An index without a case stops the generation.
LibraryNode node(const char* name, std::int16_t index, const char* path,
                 std::optional<int> cpu = std::nullopt) {
  // Tested before path becomes a std::string, which must not be built from a null pointer.
  if (path == nullptr) {
    throw KitError("the library's path of ", name, " is a null pointer");
  }
  return LibraryNode{.name = name, .index = index, .cpu = cpu, .path = path};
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
  std::vector<LibraryNode> nodes;
  for (const auto& [index, code] : selected_indices()) {
    switch (index) {
      case ZEL_VANTO_SECURE_INDEX_CPU_BOOST:
        for (int cpu = 0; cpu < ZEL_VANTO_SECURE_CPU_COUNT; ++cpu) {
          nodes.push_back(node("cpu_boost", index, cpu_boost_path[cpu], cpu));
        }
        break;
      case ZEL_VANTO_SECURE_INDEX_GPU_BOOST:
        nodes.push_back(node("gpu_boost", index, gpu_boost_path));
        break;
      case ZEL_VANTO_SECURE_INDEX_HIGH_CPU_UTIL_BOOST:
        nodes.push_back(node("high_cpu_util_boost", index, high_cpu_util_boost_path));
        break;
      case ZEL_VANTO_SECURE_INDEX_LOW_LATENCY_BOOST:
        nodes.push_back(node("low_latency_boost", index, low_latency_boost_path));
        break;
      case ZEL_VANTO_SECURE_INDEX_NO_NODE:
        break;  // a valid index with no node: nothing to label
      case ZEL_VANTO_SECURE_INDEX_THREAD_PIPELINE:
        nodes.push_back(node("thread_pipeline", index, thread_pipeline_path));
        break;
      default:
        throw KitError("node index ", std::to_string(index), ", which node code ",
                       std::to_string(code),
                       " selects, is not known to the kit: give it a path, a label and a mode");
    }
  }
  return nodes;
}

}  // namespace vanto::kit
