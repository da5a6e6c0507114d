// SPDX-License-Identifier: Apache-2.0
#include "sibling_program.h"

#include <filesystem>

namespace vanto::device {

// /proc/self/exe links to the running binary, so the working directory plays no part.
std::string sibling_program(const std::string& name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

}  // namespace vanto::device
