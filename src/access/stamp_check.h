// SPDX-License-Identifier: Apache-2.0
// The rule that decides whether a stamp is fresh, and the payload it guards.
//
// Defined here, inline, so that get_tid, extract_value and apply_value each
// carry the check in their own body: the clock read dominates a check, and a
// further call around it would be pure overhead on top of it.
#pragma once

#include <sys/time.h>

#include <algorithm>
#include <cstdint>

#include "access/key_code.h"
#include "access/stamp_timing.h"

namespace vanto::access {

static_assert(stamp_wrap_low <= stamp_wrap_high,
              "a stamp that may be carried from the previous second is never also within "
              "its window of this second's first ticks");

// The rule in its general form, for any microseconds field the clock may
// report.
[[nodiscard]] inline bool stamp_is_fresh_at(std::int64_t microseconds,
                                            std::uint16_t minted) noexcept {
  // Only the tick count modulo 2^16 matters from here on: the comparisons read
  // it as a signed 16-bit number and the age is taken modulo 2^16. Working in
  // 16 bits keeps every step defined whatever the clock returns.
  auto ticks = static_cast<std::uint16_t>(microseconds / stamp_tick_us);

  // A stamp minted in the last ticks of the previous second still passes in
  // the first ticks of this one. A minted count of 0x8000 or more reads as
  // negative here and never takes this branch.
  if (static_cast<std::int16_t>(ticks) < stamp_wrap_low &&
      static_cast<std::int16_t>(minted) > stamp_wrap_high) {
    ticks = static_cast<std::uint16_t>(ticks + stamp_period);
  }

  const auto age = static_cast<std::uint16_t>(ticks - minted);
  return age < stamp_window;
}

// The microseconds of the current second in which a stamp minted at tick
// count `minted` is fresh: the window's own span of ticks, and for a stamp from
// the end of the previous second the part of its span that reaches into this
// second's first ticks. Within one second the rule is exactly "the time lies in
// one of the two spans", which needs no division of the clock's reading.
struct FreshSpans {
  std::int64_t start;
  std::int64_t carried_start;
  std::int64_t carried_length;  // 0 when the stamp cannot come from the previous second

  static constexpr std::int64_t second_us = std::int64_t{stamp_period} * stamp_tick_us;
  static constexpr std::int64_t window_us = std::int64_t{stamp_window} * stamp_tick_us;

  [[nodiscard]] static constexpr FreshSpans of(std::uint16_t minted) noexcept {
    // A count so close to 2^16 that its window reaches past 2^16 stands for a
    // negative count, as the 16-bit age makes it.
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

  // For a time within its second, 0 <= microseconds < second_us. A fresh
  // stamp, the common case, is decided by one subtraction and one predicted
  // branch after the clock read.
  [[nodiscard]] constexpr bool contain(std::int64_t microseconds) const noexcept {
    if (static_cast<std::uint64_t>(microseconds - start) < static_cast<std::uint64_t>(window_us))
        [[likely]] {
      return true;
    }
    return static_cast<std::uint64_t>(microseconds - carried_start) <
           static_cast<std::uint64_t>(carried_length);
  }
};

// True when the stamp in bits 31..16 of stamped_value is a tick count of the
// wall clock's current second, at most stamp_window - 1 ticks old, XOR-ed with
// key_code. Reads the clock once.
[[nodiscard]] inline bool stamp_is_fresh(std::int32_t stamped_value) noexcept {
  timeval now{};
  // A failed read leaves the zeroed time, which is as good a tick as any.
  (void)gettimeofday(&now, nullptr);

  const auto minted = static_cast<std::uint16_t>(
      (static_cast<std::uint32_t>(stamped_value) >> 16U) ^ current_key_code());
  const std::int64_t microseconds = now.tv_usec;
  if (microseconds < 0 || microseconds >= FreshSpans::second_us) [[unlikely]] {
    return stamp_is_fresh_at(microseconds, minted);
  }
  return FreshSpans::of(minted).contain(microseconds);
}

// Bits 15..0 of stamped_value as a signed 16-bit number.
[[nodiscard]] constexpr std::int16_t payload_of(std::int32_t stamped_value) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(stamped_value) & 0xFFFFU);
}

// The payload when skip_check is true or the stamp is fresh, else 0; the clock
// is read in either case. The library's own callers use this rather than the
// exported symbols, which another object in the process could interpose.
[[nodiscard]] inline std::int16_t checked_payload(std::int32_t stamped_value,
                                                  bool skip_check) noexcept {
  const bool fresh = stamp_is_fresh(stamped_value);
  return skip_check || fresh ? payload_of(stamped_value) : std::int16_t{0};
}

}  // namespace vanto::access
