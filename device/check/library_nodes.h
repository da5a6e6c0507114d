// SPDX-License-Identifier: Apache-2.0
// The library's nodes as the program linked to it finds them: every node file
// of the node table, with the path its variable holds.
#pragma once

#include <vector>

#include "device_check.h"

namespace vanto::node_check {

std::vector<LibraryNode> linked_library_nodes();

}  // namespace vanto::node_check
