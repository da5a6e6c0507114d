// SPDX-License-Identifier: Apache-2.0
// The access constant and the stamp timing of the generated configuration
// header, typed once for the models, tests, benchmarks and fuzzers.
#pragma once

#include <cstdint>

#include "zel_vanto_secure_config.h"

namespace vanto::model {

inline constexpr std::uint16_t access_constant = VANTO_ACCESS_CONSTANT;
inline constexpr std::int32_t tick_us = VANTO_STAMP_TICK_US;
inline constexpr std::int32_t period = VANTO_STAMP_PERIOD;
inline constexpr std::int32_t wrap_high = VANTO_STAMP_WRAP_HIGH;
inline constexpr std::int32_t wrap_low = VANTO_STAMP_WRAP_LOW;
inline constexpr std::int32_t window = VANTO_STAMP_WINDOW;

// A set of stamp timing settings, for the rule at settings other than the
// build's.
struct Timing {
  std::int32_t tick_us;
  std::int32_t period;
  std::int32_t wrap_high;
  std::int32_t wrap_low;
  std::int32_t window;
};

inline constexpr Timing build_timing{tick_us, period, wrap_high, wrap_low, window};

// The microseconds at which a tick of the current second begins.
constexpr std::int64_t first_microsecond(std::int64_t tick) { return tick * tick_us; }

}  // namespace vanto::model
