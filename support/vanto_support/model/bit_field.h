// SPDX-License-Identifier: Apache-2.0
// g's formula in 64-bit arithmetic, and the bit field it describes.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace vanto::model {

// The index of the highest set bit of a value that is not 0; 31 when negative.
constexpr std::int64_t top_bit(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::int64_t top = 31;
  while (((bits >> static_cast<std::uint32_t>(top)) & 1U) == 0) {
    --top;
  }
  return top;
}

// (value >> shift mod 32) - (1 << (top - shift) mod 32), after 0 for a value
// of 0 or a shift above 31. Empty outside the domain, where a subtraction
// leaves 32 bits: top - shift beyond INT32_MAX, or a marker of bit 31 alone
// (INT32_MIN) taken from a field that is not negative. Everywhere else the
// result fits 32 bits.
constexpr std::optional<std::int32_t> g_by_formula(std::int32_t value, std::int32_t shift) {
  if (value == 0 || shift > 31) {
    return 0;
  }
  const std::int64_t span = top_bit(value) - shift;
  if (span > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  const auto modulo_32 = [](std::int64_t number) { return ((number % 32) + 32) % 32; };
  const std::int64_t field = std::int64_t{value} >> modulo_32(shift);  // arithmetic
  const std::int64_t marker_bit = modulo_32(span);
  if (marker_bit == 31 && field >= 0) {
    return std::nullopt;
  }
  const std::int64_t marker =
      marker_bit == 31 ? std::numeric_limits<std::int32_t>::min() : std::int64_t{1} << marker_bit;
  return static_cast<std::int32_t>(field - marker);
}

// For a positive value and 0 <= shift <= top: bits shift to top - 1 of value,
// gathered one by one from the top down. Empty for every other input.
constexpr std::optional<std::int32_t> bit_field(std::int32_t value, std::int32_t shift) {
  if (value <= 0 || shift < 0 || shift > top_bit(value)) {
    return std::nullopt;
  }
  std::int32_t field = 0;
  for (std::int64_t bit = top_bit(value) - 1; bit >= shift; --bit) {
    field = field * 2 + static_cast<std::int32_t>((static_cast<std::uint32_t>(value) >> bit) & 1U);
  }
  return field;
}

}  // namespace vanto::model
