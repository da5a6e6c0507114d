// SPDX-License-Identifier: Apache-2.0
// The rule that decides whether a stamp is fresh, and the payload it guards.
// Inline, so that get_tid, extract_value and apply_value each carry the check in
// their own body: beside the clock read, a call around it is pure overhead.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "access/fresh_span.h"
#include "access/key_code.h"
#include "access/stamp_timing.h"
#include "vanto_rules/request_value.h"

namespace vanto::access {

// The rule, for any microseconds field the clock may report and the tick
// count the stamp was minted at.
[[nodiscard]] constexpr bool stamp_is_fresh_at(std::int64_t microseconds,
                                               std::uint16_t minted) noexcept {
  // Only the tick count modulo 2^16 matters, which keeps every step defined
  // whatever the clock returns.
  auto ticks = static_cast<std::uint16_t>(microseconds / stamp_tick_us);

  // A stamp minted in the last ticks of the previous second still passes in
  // the first ticks of this one. Both are read as signed 16-bit numbers, so a
  // minted count of 0x8000 or more never takes this branch.
  if (static_cast<std::int16_t>(ticks) < stamp_wrap_low &&
      static_cast<std::int16_t>(minted) > stamp_wrap_high) {
    ticks = static_cast<std::uint16_t>(ticks + stamp_period);
  }

  const auto age = static_cast<std::uint16_t>(ticks - minted);
  return age < stamp_window;
}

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
  if (!FreshSpans::covers(microseconds)) [[unlikely]] {
    return stamp_is_fresh_at(microseconds, minted);
  }
  // The rule's own answer, with no division of the clock's reading.
  return FreshSpans::of(minted).contain(microseconds);
}

// The payload when skip_check is true or the stamp is fresh, else 0; the clock
// is read in either case. The library's own callers use this, since another
// object in the process could interpose the exported symbols.
[[nodiscard]] inline std::int16_t checked_payload(std::int32_t stamped_value,
                                                  bool skip_check) noexcept {
  const bool fresh = stamp_is_fresh(stamped_value);
  return skip_check || fresh ? rules::payload_of(stamped_value) : std::int16_t{0};
}

}  // namespace vanto::access
