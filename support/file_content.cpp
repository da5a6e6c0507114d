// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/file_content.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vanto::testing {

// Replaces a file's whole content or reads it back, without newline translation. A failed write
// throws, while a file that cannot be opened reads as a marker text.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open shows here too.
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return "<missing>";
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vanto::testing
