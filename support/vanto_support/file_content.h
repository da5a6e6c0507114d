// SPDX-License-Identifier: Apache-2.0
// A file's whole content, written and read in one call.
#pragma once

#include <filesystem>
#include <string>

namespace vanto::testing {

// Replaces a file's content; throws std::runtime_error when it cannot.
void write_file(const std::filesystem::path& path, const std::string& text);
// A file's content; "<missing>" when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace vanto::testing
