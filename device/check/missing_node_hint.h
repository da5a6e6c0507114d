// SPDX-License-Identifier: Apache-2.0
// The words that follow a missing real node on a machine that is no device:
// there the nodes of a sandbox were the likelier meaning.
#pragma once

#include <string>

namespace vanto {

// " (this is no device: --root DIR uses a sandbox)" for a host build run
// without --root; empty on a device or with --root.
std::string missing_node_hint(bool root_given);

}  // namespace vanto
