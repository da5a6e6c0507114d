// SPDX-License-Identifier: Apache-2.0
// The stamp rule step by step in 64-bit arithmetic, for any microseconds field
// a clock may report: negative, or beyond one second.
#pragma once

#include <cstdint>

#include "vanto_support/model/timing.h"

namespace vanto::model {

constexpr std::int64_t modulo_2_16(std::int64_t number) {
  return ((number % 0x10000) + 0x10000) % 0x10000;
}

// A number from 0 to 65535 read as a signed 16-bit number.
constexpr std::int64_t as_signed_16(std::int64_t number) {
  return number >= 0x8000 ? number - 0x10000 : number;
}

// The tick count the stamp was minted at: its upper 16 bits XOR the key.
constexpr std::uint16_t minted_of(std::int32_t stamped_value, std::uint16_t key) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(stamped_value) >> 16U) ^ key);
}

// Bits 15..0 as a signed 16-bit number.
constexpr std::int16_t payload_of(std::int32_t stamped_value) {
  return static_cast<std::int16_t>(
      as_signed_16(static_cast<std::uint32_t>(stamped_value) & 0xFFFFU));
}

// ticks = microseconds / tick (truncating); a carry of one second when ticks
// (as signed 16 bits) is below wrap-low and minted (likewise) above wrap-high,
// both strictly; the age modulo 2^16 below the window. At the build's timing
// unless other settings are given.
constexpr bool fresh_by_rule(std::int64_t microseconds, std::uint16_t minted,
                             const Timing& timing = build_timing) {
  std::int64_t ticks = modulo_2_16(microseconds / timing.tick_us);
  if (as_signed_16(ticks) < timing.wrap_low && as_signed_16(minted) > timing.wrap_high) {
    ticks += timing.period;
  }
  return modulo_2_16(ticks - minted) < timing.window;
}

// What get_tid returns at that clock reading, with key_code holding key.
constexpr std::int16_t granted_payload(std::int64_t microseconds, std::int32_t stamped_value,
                                       std::uint16_t key = access_constant) {
  return fresh_by_rule(microseconds, minted_of(stamped_value, key)) ? payload_of(stamped_value)
                                                                    : std::int16_t{0};
}

}  // namespace vanto::model
