// SPDX-License-Identifier: Apache-2.0
// --root for requests: every path variable of the library pointed under one
// directory (the device check looks there by a NodeRoot of its own instead).
#pragma once

#include <string>
#include <vector>

#include "library.h"

namespace vanto::ctl {

// Points each node's variable at root followed by the node's own path. The
// library keeps pointers into the paths returned, which must outlive its use.
std::vector<std::string> redirect_nodes(const std::vector<LibraryNode>& nodes,
                                        const std::string& root);

// root followed by own_path, with no doubled slash between them.
std::string path_under(const std::string& root, const std::string& own_path);

}  // namespace vanto::ctl
