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

[[nodiscard]] constexpr bool is_decimal_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Where the number at the start of a text lies, as atoi reads it: leading
// white space, an optional sign, then the digits, which end at the first byte
// that is no digit (or at the end of the text).
struct LeadingNumber {
  bool negative = false;
  std::size_t digits_begin = 0;
  std::size_t digits_end = 0;  // digits_begin when there is no digit
};

[[nodiscard]] constexpr LeadingNumber leading_number(std::string_view text) noexcept {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
    ++at;
  }
  LeadingNumber number;
  number.negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    ++at;
  }
  number.digits_begin = at;
  while (at < text.size() && is_decimal_digit(text[at])) {
    ++at;
  }
  number.digits_end = at;
  return number;
}

// The number at the start of the text as atoi reads it: leading white space, an
// optional sign, digits, and anything after them. A text without a digit, or
// whose number lies outside int32, is no number (atoi gives 0 or a wrapped
// value for it, and out of range its result is undefined).
[[nodiscard]] constexpr bool leading_int32(std::string_view text, std::int32_t& value) noexcept {
  const LeadingNumber number = leading_number(text);
  if (number.digits_begin == number.digits_end) {
    return false;
  }
  // 2^31 is the largest magnitude in range (of a negative number); stopping
  // past it keeps the sum within int64 however long the digits run.
  constexpr std::int64_t magnitude_limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (std::size_t at = number.digits_begin; at < number.digits_end; ++at) {
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > magnitude_limit) {
      return false;
    }
  }
  const std::int64_t signed_number = number.negative ? -magnitude : magnitude;
  if (signed_number >= magnitude_limit) {
    return false;
  }
  value = static_cast<std::int32_t>(signed_number);
  return true;
}

// The text the capture converts out of the bytes its read gave: up to the
// buffer's last byte and the first zero byte. Cut without substr, whose check
// would bring the C++ runtime's exception into the library.
[[nodiscard]] constexpr std::string_view capture_text(std::string_view bytes_read) noexcept {
  const std::string_view kept{bytes_read.data(),
                              std::min(bytes_read.size(), capture_read_size - 1)};
  return {kept.data(), std::min(kept.find('\0'), kept.size())};
}

// A number cut by the buffer: the read filled the buffer, the number's digits
// run up to the last byte kept, and the byte after it, which the capture
// zeroes, was a digit too. What the number is, is not known. Decided on the
// bytes as read, before that byte is zeroed.
[[nodiscard]] constexpr bool number_cut_by_buffer(std::string_view bytes_read) noexcept {
  constexpr std::size_t kept_size = capture_read_size - 1;
  if (bytes_read.size() < capture_read_size || !is_decimal_digit(bytes_read[kept_size])) {
    return false;
  }
  const LeadingNumber number = leading_number(capture_text(bytes_read));
  return number.digits_begin < number.digits_end && number.digits_end == kept_size;
}

// The number the capture takes from the bytes its read gave: that of the text
// it keeps, unless the buffer cut it. False when there is none, and the
// capture fails.
[[nodiscard]] constexpr bool captured_number(std::string_view bytes_read,
                                             std::int32_t& value) noexcept {
  return !number_cut_by_buffer(bytes_read) && leading_int32(capture_text(bytes_read), value);
}

}  // namespace vanto::rules
