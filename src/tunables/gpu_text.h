// SPDX-License-Identifier: Apache-2.0
// The number a GPU node's text holds, as the capture reads it. vanto-ctl's
// check includes it too, so that both judge a node's text by the one rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vanto::tunables {

// Where the number at the start of a text lies, as atoi reads it: leading
// white space, an optional sign, then the digits, which end at the first byte
// that is no digit (or at the end of the text).
struct LeadingNumber {
  bool negative = false;
  std::size_t digits_begin = 0;
  std::size_t digits_end = 0;  // digits_begin when there is no digit
};

[[nodiscard]] constexpr bool is_decimal_digit(char c) noexcept { return c >= '0' && c <= '9'; }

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

// The capture reads a node once into a buffer of buffer_size bytes (at least
// 1) and then zeroes its last byte: the text it keeps is what the read
// returned before that byte, up to any zero byte.
[[nodiscard]] constexpr std::string_view capture_kept_text(std::string_view bytes_read,
                                                           std::size_t buffer_size) noexcept {
  // Cut without substr, whose out-of-range exception the library must not
  // reference.
  const std::size_t kept_size = buffer_size - 1;
  const std::string_view kept(bytes_read.data(),
                              bytes_read.size() < kept_size ? bytes_read.size() : kept_size);
  const std::size_t zero_byte = kept.find('\0');
  return zero_byte == std::string_view::npos ? kept : std::string_view(kept.data(), zero_byte);
}

// A number cut by the buffer: the read filled the buffer, the number's digits
// run up to the last byte kept, and the byte after it, which the capture
// zeroes, was a digit too. What the number is, is not known. Decided on the
// bytes as read, before that byte is zeroed.
[[nodiscard]] constexpr bool number_cut_by_buffer(std::string_view bytes_read,
                                                  std::size_t buffer_size) noexcept {
  const std::size_t kept_size = buffer_size - 1;
  if (bytes_read.size() < buffer_size || !is_decimal_digit(bytes_read[kept_size])) {
    return false;
  }
  const LeadingNumber number = leading_number(capture_kept_text(bytes_read, buffer_size));
  return number.digits_begin < number.digits_end && number.digits_end == kept_size;
}

// The number the capture takes from the bytes one read returned: that of the
// text it keeps, unless the buffer cut it.
[[nodiscard]] constexpr bool captured_int32(std::string_view bytes_read, std::size_t buffer_size,
                                            std::int32_t& value) noexcept {
  return !number_cut_by_buffer(bytes_read, buffer_size) &&
         leading_int32(capture_kept_text(bytes_read, buffer_size), value);
}

}  // namespace vanto::tunables
