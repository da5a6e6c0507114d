// SPDX-License-Identifier: Apache-2.0
// Stamped values as a trusted client forms them, for tests.
#pragma once

#include <cstdint>

#include "zel_vanto_secure_config.h"

namespace vanto::testing {

inline constexpr std::int32_t tick_us = VANTO_STAMP_TICK_US;
inline constexpr std::int32_t period = VANTO_STAMP_PERIOD;
inline constexpr std::int32_t wrap_high = VANTO_STAMP_WRAP_HIGH;
inline constexpr std::int32_t wrap_low = VANTO_STAMP_WRAP_LOW;
inline constexpr std::int32_t window = VANTO_STAMP_WINDOW;
inline constexpr std::uint16_t access_constant = VANTO_ACCESS_CONSTANT;

// The value whose stamp says "minted at tick `minted`" under `key` and whose
// payload is the low 16 bits of `payload`.
constexpr std::int32_t stamped(std::int32_t minted, std::int32_t payload,
                               std::uint16_t key = access_constant) {
  const std::uint32_t stamp = (static_cast<std::uint32_t>(minted) ^ key) & 0xFFFFU;
  return static_cast<std::int32_t>((stamp << 16U) |
                                   (static_cast<std::uint32_t>(payload) & 0xFFFFU));
}

}  // namespace vanto::testing
