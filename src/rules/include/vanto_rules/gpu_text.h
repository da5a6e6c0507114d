// SPDX-License-Identifier: Apache-2.0
// The number a GPU node's text holds, as the capture reads it. vanto-ctl's
// check applies the same rule, so that both judge a node's text alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zel_vanto_secure.h"

namespace vanto::rules {

// The capture reads the GPU node once into stored_val, this many bytes at
// most, and keeps the text before the buffer's last byte, which it zeroes.
inline constexpr std::size_t capture_read_size = ZEL_VANTO_SECURE_STORED_VAL_SIZE;

// The text the capture converts out of the bytes its read gave: up to the
// buffer's last byte and the first zero byte. Cut without substr, whose check
// would bring the C++ runtime's exception into the library.
[[nodiscard]] constexpr std::string_view capture_text(std::string_view bytes_read) noexcept {
  const std::string_view kept{bytes_read.data(),
                              std::min(bytes_read.size(), capture_read_size - 1)};
  return {kept.data(), std::min(kept.find('\0'), kept.size())};
}

// The number at the start of the text as atoi reads it: leading white space, an
// optional sign, digits, and anything after them. A text without a digit, or
// whose number lies outside int32, is no number (atoi gives 0 or a wrapped
// value for it, and out of range its result is undefined).
[[nodiscard]] constexpr bool leading_int32(std::string_view text, std::int32_t& value) noexcept {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
    ++at;
  }
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    ++at;
  }
  const auto is_digit = [&text](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  if (!is_digit(at)) {
    return false;
  }
  // 2^31 is the largest magnitude in range (of a negative number); stopping
  // past it keeps the sum within int64 however long the digits run.
  constexpr std::int64_t magnitude_limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; is_digit(at); ++at) {
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > magnitude_limit) {
      return false;
    }
  }
  const std::int64_t number = negative ? -magnitude : magnitude;
  if (number >= magnitude_limit) {
    return false;
  }
  value = static_cast<std::int32_t>(number);
  return true;
}

// The number the capture takes from the bytes its read gave; false when there
// is none, and the capture fails.
[[nodiscard]] constexpr bool captured_number(std::string_view bytes_read,
                                             std::int32_t& value) noexcept {
  return leading_int32(capture_text(bytes_read), value);
}

}  // namespace vanto::rules
