// SPDX-License-Identifier: Apache-2.0
// What the 32-bit value of a request carries: a payload in bits 15..0, below
// the stamp, or the one value that asks a value node to go back.
#pragma once

#include <cstdint>

namespace vanto::rules {

// On the two value nodes, -1 asks for a CPU reset or a GPU restore.
inline constexpr std::int32_t reset_value = -1;

// The number a CPU reset writes to its node.
inline constexpr std::int32_t cpu_reset_number = 0;

// Bits 15..0 of stamped_value as a signed 16-bit number.
[[nodiscard]] constexpr std::int16_t payload_of(std::int32_t stamped_value) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(stamped_value) & 0xFFFFU);
}

}  // namespace vanto::rules
