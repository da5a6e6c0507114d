// SPDX-License-Identifier: Apache-2.0
// What the capture keeps of the GPU node's text, and the number it takes from
// it: at most 149 bytes of one 150-byte read into a cleared buffer, read as
// atoi reads it, and a number only with a digit, within int32, and not cut
// short by the buffer.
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

// The number captured from a node that holds this text. The C library's
// strtoll reads as atoi does (white space, a sign, digits, anything after) and
// tells where its digits end and when they overflow. Digits that run up to the
// zeroed last byte, where the read filled the buffer and that byte was a digit
// too, are a number cut short: none.
inline std::optional<std::int32_t> captured_number(std::string_view node_text) {
  const StoredText stored = stored_after_read(node_text);
  const char* const text = stored.data();
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  const bool cut = node_text.size() >= stored_size && end == &stored.back() &&
                   node_text[stored_size - 1] >= '0' && node_text[stored_size - 1] <= '9';
  if (end == text || cut || errno == ERANGE || number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace vanto::model
