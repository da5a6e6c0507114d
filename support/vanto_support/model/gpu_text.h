// SPDX-License-Identifier: Apache-2.0
// What the capture keeps of the GPU node's text, and the number it takes from
// it: at most 149 bytes of one 150-byte read into a cleared buffer, read as
// atoi reads it, and a number only with a digit and within int32.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

namespace vanto::model {

inline constexpr std::size_t stored_size = 150;
using StoredText = std::array<char, stored_size>;

// stored_val after a read of these bytes: zero but for the first 150 bytes
// read, of which the last is zeroed again.
constexpr StoredText stored_after_read(std::string_view bytes_read) {
  StoredText stored{};
  std::copy_n(bytes_read.begin(), std::min(bytes_read.size(), stored_size), stored.begin());
  stored.back() = '\0';
  return stored;
}

// The C library's strtoll reads as atoi does (white space, a sign, digits,
// anything after) and tells where its digits end and when they overflow.
inline std::optional<std::int32_t> number_of(const StoredText& stored) {
  const char* const text = stored.data();
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

// The number captured from a node that holds this text.
inline std::optional<std::int32_t> captured_number(std::string_view node_text) {
  return number_of(stored_after_read(node_text));
}

}  // namespace vanto::model
