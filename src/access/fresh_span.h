// SPDX-License-Identifier: Apache-2.0
// The stamp rule for a clock reading within its second, decided without a
// division: the microseconds in which a stamp is fresh form at most two spans.
//
// Why it equals the rule for 0 <= us < 1 s: the tick count is us / tick, below
// stamp_period, so it needs no 16-bit wrap, and "age < window" says the tick
// lies in [minted, minted + window) (a minted count whose window passes 2^16
// taken as negative, as the 16-bit age does). A carried stamp instead needs the
// tick in [minted - period, minted - period + window) and below wrap_low; its
// own span lies above wrap_high >= wrap_low, so the two never both apply. Every
// span begins and ends on a whole tick, so testing the microseconds against it
// equals testing the tick count.
#pragma once

#include <algorithm>
#include <cstdint>

#include "access/stamp_timing.h"

namespace vanto::access {

static_assert(stamp_wrap_low <= stamp_wrap_high,
              "a stamp that may be carried from the previous second is never also within "
              "its window of this second's first ticks");
static_assert(stamp_period + stamp_window <= 0x10000,
              "no tick count of the second reaches a window that passes 2^16");

// The spans of one minted count, in microseconds of the current second.
struct FreshSpans {
  std::int64_t start;           // of the window's own span, window_us long
  std::int64_t carried_start;   // of the span of a stamp carried from the previous second
  std::int64_t carried_length;  // 0 when the stamp cannot come from the previous second

  static constexpr std::int64_t second_us = std::int64_t{stamp_period} * stamp_tick_us;
  static constexpr std::int64_t window_us = std::int64_t{stamp_window} * stamp_tick_us;

  // Readings outside their second are left to the rule itself.
  [[nodiscard]] static constexpr bool covers(std::int64_t microseconds) noexcept {
    return microseconds >= 0 && microseconds < second_us;
  }

  [[nodiscard]] static constexpr FreshSpans of(std::uint16_t minted) noexcept {
    // A count whose window passes 2^16 is negative to the 16-bit age.
    const std::int64_t counted = minted > 0x10000 - stamp_window ? minted - 0x10000 : minted;
    FreshSpans spans{counted * stamp_tick_us, 0, 0};
    if (static_cast<std::int16_t>(minted) > stamp_wrap_high) {
      constexpr std::int64_t wrap_low_us = std::int64_t{stamp_wrap_low} * stamp_tick_us;
      spans.carried_start = spans.start - second_us;
      const std::int64_t carried_end = std::min(spans.carried_start + window_us, wrap_low_us);
      spans.carried_length = std::max<std::int64_t>(carried_end - spans.carried_start, 0);
    }
    return spans;
  }

  // For a reading that covers() accepts. A fresh stamp, the common case, is
  // decided by one subtraction and one predicted branch.
  [[nodiscard]] constexpr bool contain(std::int64_t microseconds) const noexcept {
    if (static_cast<std::uint64_t>(microseconds - start) < static_cast<std::uint64_t>(window_us))
        [[likely]] {
      return true;
    }
    return static_cast<std::uint64_t>(microseconds - carried_start) <
           static_cast<std::uint64_t>(carried_length);
  }
};

}  // namespace vanto::access
