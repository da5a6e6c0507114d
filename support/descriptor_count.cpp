// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/descriptor_count.h"

#include <filesystem>

namespace vanto::testing {

// Counts entries in /proc/self/fd; the listing's own descriptor is among them, so compare counts
// taken alike.
std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace vanto::testing
