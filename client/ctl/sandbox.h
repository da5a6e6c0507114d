// SPDX-License-Identifier: Apache-2.0
// A sandbox device: a directory holding every node of the library at its own
// path, as plain files with the texts a freshly booted device would show, and a
// marker file that tells it from any other directory.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "library_nodes.h"
#include "vanto_rules/node_table.h"

namespace vanto::ctl {

class SandboxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file in a sandbox's top directory that marks it as one.
inline constexpr const char* sandbox_marker = ".vanto-sandbox";

// The text a node holds in a new sandbox: a percentage and a newline for the
// GPU, "0\n" for a CPU boost, "0 0\n" (no thread, nothing set) for a thread node.
const char* starting_text(rules::NodeIndex node);

// Why `sandbox init` must not make dir a sandbox, or nothing when it may: dir
// is new, an empty directory, or a sandbox already. It refuses the root
// directory, a symlink, anything else that is not a directory, and a
// directory that holds anything but is no sandbox.
std::string sandbox_refusal(const std::string& dir);

// Creates dir and every missing node under it with its starting text, leaving
// nodes that are there alone unless reset is set, which starts them over.
// dir is opened once, never through a symlink, and decided on again as
// sandbox_refusal does; everything under it is made through that descriptor,
// and no symlink below it is followed. Returns the line that reports it;
// throws SandboxError when dir is refused or a node cannot be made.
std::string init_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir, bool reset);

// Prints what every node under dir holds, as print_node_listing does.
bool show_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir, bool json,
                  std::ostream& out);

}  // namespace vanto::ctl
