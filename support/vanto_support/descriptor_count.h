// SPDX-License-Identifier: Apache-2.0
// The process's open descriptors, counted so that a test can see that a call
// leaves none behind.
#pragma once

#include <cstddef>

namespace vanto::testing {

// The number of descriptors the process has open.
std::size_t open_descriptor_count();

}  // namespace vanto::testing
