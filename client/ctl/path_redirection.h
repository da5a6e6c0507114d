// SPDX-License-Identifier: Apache-2.0
// --root for requests: every path variable of the library pointed under one
// directory (the device check looks there by a NodeRoot of its own instead).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "library.h"

namespace vanto::ctl {

// Points each node's variable at root followed by the node's own path while it
// lives, keeping those texts alive, and puts the own paths back when it goes.
class PathRedirection {
 public:
  PathRedirection(const std::vector<LibraryNode>& nodes, const std::string& root);
  ~PathRedirection();
  PathRedirection(const PathRedirection&) = delete;
  PathRedirection& operator=(const PathRedirection&) = delete;
  PathRedirection(PathRedirection&&) = delete;
  PathRedirection& operator=(PathRedirection&&) = delete;

 private:
  std::vector<std::string> paths_;
  std::vector<std::pair<const char**, const char*>> replaced_;
};

// root followed by own_path, with no doubled slash between them.
std::string path_under(const std::string& root, const std::string& own_path);

}  // namespace vanto::ctl
