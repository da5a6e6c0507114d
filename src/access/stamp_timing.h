// SPDX-License-Identifier: Apache-2.0
// Access constant and stamp timing, typed for the library's own use. The
// values come from the generated configuration header that trusted clients
// include too; the relations below are what the stamp check relies on.
#pragma once

#include <cstdint>

#include "zel_vanto_secure_config.h"

namespace vanto::access {

inline constexpr std::uint16_t access_constant = VANTO_ACCESS_CONSTANT;
inline constexpr std::int32_t stamp_tick_us = VANTO_STAMP_TICK_US;
inline constexpr std::int32_t stamp_period = VANTO_STAMP_PERIOD;
inline constexpr std::int32_t stamp_wrap_high = VANTO_STAMP_WRAP_HIGH;
inline constexpr std::int32_t stamp_wrap_low = VANTO_STAMP_WRAP_LOW;
inline constexpr std::int32_t stamp_window = VANTO_STAMP_WINDOW;

static_assert(VANTO_ACCESS_CONSTANT >= 0 && VANTO_ACCESS_CONSTANT <= 0xFFFF,
              "the access constant is 16 bits");
static_assert(stamp_tick_us > 0 && 1'000'000 % stamp_tick_us == 0,
              "a tick divides one second evenly");
static_assert(stamp_period < (1 << 15), "every tick count fits a signed 16-bit number");
static_assert(stamp_wrap_high > 0 && stamp_wrap_high < stamp_period,
              "the wrap-high tick lies within a second");
static_assert(stamp_wrap_low == stamp_period - stamp_wrap_high);
static_assert(stamp_window > 0 && stamp_window < stamp_wrap_low,
              "the window is shorter than the wrap zone");

}  // namespace vanto::access
