// SPDX-License-Identifier: Apache-2.0
// The number a GPU node's text holds, as the capture reads it. vanto-ctl's
// check includes it too, so that both judge a node's text by the one rule.
#pragma once

#include <cstdint>
#include <string_view>

namespace vanto::tunables {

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

}  // namespace vanto::tunables
