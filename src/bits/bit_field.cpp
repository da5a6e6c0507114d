// SPDX-License-Identifier: Apache-2.0
// g: the bits of value between shift and its highest set bit, moved down to
// bit 0. The arithmetic wraps in 32 bits, so every input has a defined result.
#include <bit>
#include <cstdint>

#include "zel_vanto_secure.h"

extern "C" std::int32_t g(std::int32_t value, std::int32_t shift) noexcept {
  if (value == 0 || shift > 31) {
    return 0;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  const auto top = static_cast<std::uint32_t>(31 - std::countl_zero(bits));
  // Both shift amounts are taken modulo 32; top - shift wraps, never overflows,
  // when shift is far below 0.
  const std::uint32_t span = top - static_cast<std::uint32_t>(shift);
  const std::int32_t field = value >> (static_cast<std::uint32_t>(shift) & 31U);  // arithmetic
  const std::uint32_t marker = 1U << (span & 31U);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(field) - marker);
}
