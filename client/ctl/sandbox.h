// SPDX-License-Identifier: Apache-2.0
// A sandbox device: a directory holding every node of the library at its own
// path, as plain files with the texts a freshly booted device would show, and a
// marker file that tells it from any other directory.
#pragma once

#include <string>
#include <vector>

#include "loaded_library.h"

namespace vanto::ctl {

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
// throws std::runtime_error when dir is refused or a node cannot be made.
std::string init_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir, bool reset);

}  // namespace vanto::ctl
