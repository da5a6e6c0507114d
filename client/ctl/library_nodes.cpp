// SPDX-License-Identifier: Apache-2.0
#include "library_nodes.h"

#include <cstddef>

namespace vanto::ctl {
namespace {

using rules::NodeIndex;

// Copies the path as it is now and keeps the variable's address, so a later redirection leaves
// own_path unchanged. A null path becomes an empty string.
LibraryNode node_at(NodeIndex index, const char** variable) {
  return LibraryNode{index, *variable != nullptr ? *variable : "", variable};
}

}  // namespace

std::vector<LibraryNode> library_nodes(const Library& library) {
  std::vector<LibraryNode> nodes;
  for (std::size_t cpu = 0; cpu < ZEL_VANTO_SECURE_CPU_COUNT; ++cpu) {
    // cpu_boost_path points to the whole array, so it is dereferenced before indexing to get one
    // CPU's variable.
    nodes.push_back(node_at(NodeIndex::cpu_boost, &(*library.cpu_boost_path)[cpu]));
  }
  nodes.push_back(node_at(NodeIndex::gpu_boost, library.gpu_boost_path));
  nodes.push_back(node_at(NodeIndex::high_cpu_util_boost, library.high_cpu_util_boost_path));
  nodes.push_back(node_at(NodeIndex::low_latency_boost, library.low_latency_boost_path));
  nodes.push_back(node_at(NodeIndex::thread_pipeline, library.thread_pipeline_path));
  return nodes;
}

}  // namespace vanto::ctl
