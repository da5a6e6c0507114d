// SPDX-License-Identifier: Apache-2.0
// g against a plain model in 64-bit arithmetic for every value and shift where
// the operation is defined; everywhere else only that it runs without
// undefined behaviour (the build traps on any).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "support/fuzz_check.h"
#include "zel_vanto_secure.h"

namespace {

using vanto::fuzzing::check;

constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; }

std::int64_t power_of_two(std::int64_t exponent) {
  std::int64_t result = 1;
  for (std::int64_t i = 0; i < exponent; ++i) {
    result *= 2;
  }
  return result;
}

// value / 2^exponent rounded towards minus infinity: an arithmetic shift.
std::int64_t floor_divide(std::int64_t value, std::int64_t exponent) {
  const std::int64_t divisor = power_of_two(exponent);
  std::int64_t quotient = value / divisor;
  if (value % divisor != 0 && value < 0) {
    --quotient;
  }
  return quotient;
}

// g written out: (value >> shift mod 32) - (1 << (top - shift) mod 32) in
// 32-bit two's complement, where top is the index of value's highest set bit.
// Empty where that formula overflows: top - shift beyond INT32_MAX, or a
// marker of bit 31 alone (INT32_MIN) taken from a shifted value that is not
// negative.
std::optional<std::int64_t> model_g(std::int32_t value, std::int32_t shift) {
  if (value == 0 || shift > 31) {
    return 0;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  std::int64_t top = 31;
  while (((bits >> static_cast<unsigned>(top)) & 1U) == 0) {
    --top;
  }
  const std::int64_t span = top - shift;
  if (span > int32_max) {
    return std::nullopt;
  }
  const std::int64_t field = floor_divide(value, floor_mod(shift, 32));
  const std::int64_t marker_bit = floor_mod(span, 32);
  if (marker_bit == 31 && field >= 0) {
    return std::nullopt;
  }
  const std::int64_t marker = marker_bit == 31 ? int32_min : power_of_two(marker_bit);
  const std::int64_t result = field - marker;
  check(result >= int32_min && result <= int32_max, "the model's result fits 32 bits");
  return result;
}

// For a positive value and 0 <= shift <= top, g is the field of bits shift to
// top - 1 of value moved down to bit 0: a second description to hold the
// model against.
std::optional<std::int64_t> bit_field(std::int32_t value, std::int32_t shift) {
  if (value <= 0 || shift < 0 || shift > 31) {
    return std::nullopt;
  }
  std::int64_t top = 31;
  while (((static_cast<std::uint32_t>(value) >> static_cast<unsigned>(top)) & 1U) == 0) {
    --top;
  }
  if (shift > top) {
    return std::nullopt;
  }
  std::int64_t field = 0;
  for (std::int64_t bit = top - 1; bit >= shift; --bit) {
    field = field * 2 + ((static_cast<std::uint32_t>(value) >> static_cast<unsigned>(bit)) & 1U);
  }
  return field;
}

// Shifts near the interesting range come up far more often than random ones.
std::int32_t fuzzed_shift(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange<std::int32_t>(-1, 32);
    case 1:
      return in.ConsumeIntegralInRange<std::int32_t>(-70, 70);
    case 2:
      return static_cast<std::int32_t>(int32_min) + in.ConsumeIntegralInRange<std::int32_t>(0, 64);
    default:
      return in.ConsumeIntegral<std::int32_t>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  while (in.remaining_bytes() > 0) {
    const auto value = in.ConsumeIntegral<std::int32_t>();
    const std::int32_t shift = fuzzed_shift(in);
    const std::int64_t result = g(value, shift);
    check(g(value, shift) == result, "g depends on its arguments alone");
    const std::optional<std::int64_t> expected = model_g(value, shift);
    if (expected) {
      check(result == *expected, "g follows its formula");
    }
    const std::optional<std::int64_t> field = bit_field(value, shift);
    if (field) {
      check(expected && *expected == *field, "the formula is the bit field for shifts up to top");
    }
  }
  return 0;
}
