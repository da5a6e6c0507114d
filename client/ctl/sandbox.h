// SPDX-License-Identifier: Apache-2.0
// A sandbox device: a directory holding every node of the library at its own
// path, as plain files with the texts a freshly booted device would show.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "library_nodes.h"

namespace vanto::ctl {

class SandboxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text a node holds in a new sandbox: a percentage and a newline for the
// GPU, "0\n" for a CPU boost, "0 0\n" (no thread, nothing set) for a thread node.
const char* starting_text(NodeKind kind);

// Creates (or resets) every node under dir with its starting text.
void init_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir);

// Prints one line per node: its own path, a tab, and its content in double
// quotes with C escapes ("missing" when the file is absent). Returns false
// when a node is missing or unreadable.
bool show_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir, std::ostream& out);

}  // namespace vanto::ctl
