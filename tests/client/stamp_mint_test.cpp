// SPDX-License-Identifier: Apache-2.0
// Stamps minted with the client header, checked by the library, with the clock
// (which both read through gettimeofday) held at chosen microseconds.
#include <gtest/gtest.h>

#include <cstdint>

#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "vanto_support/fake_clock.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Nonzero, because get_tid answers 0 for a refused stamp, and below 0x8000, so that its int16_t
// result compares equal to this number.
constexpr std::uint16_t payload = 0x0BEE;
constexpr std::int64_t second = now_seconds;
constexpr std::int64_t last_microsecond = 999'999;

// First microsecond of a tick, so one less is the last microsecond of the tick before. The tick is
// widened first, to multiply in 64 bits.
std::int64_t microsecond_of_tick(std::int32_t tick) { return std::int64_t{tick} * tick_us; }

struct MintRow {
  const char* name;
  std::int64_t minted_at_us;   // the clock when the client mints, within `second`
  std::int32_t ticks_earlier;  // minted with the explicit variant this many ticks back; 0: now
  std::int64_t checked_after;  // seconds from `second` when the library checks
  std::int64_t checked_at_us;  // the clock's microseconds then
  bool fresh;
};

class MintedStamp : public ::testing::TestWithParam<MintRow> {
 protected:
  void SetUp() override { initLibrary(); }
};

// Minting reads the clock, so the clock is set before the mint and moved to the moment of the
// check only afterwards. In the row earlier_than_tick_zero_is_refused the current tick is window -
// 1, so the explicit variant gets tick -1.
TEST_P(MintedStamp, IsCheckedByTheLibraryAsMinted) {
  const MintRow& row = GetParam();
  FakeClock clock(second, row.minted_at_us);
  const std::int32_t value =
      row.ticks_earlier == 0 ? zel_vanto_secure_mint(payload)
                             : zel_vanto_secure_mint_at_tick(
                                   zel_vanto_secure_current_tick() - row.ticks_earlier, payload);
  clock.set(second + row.checked_after, row.checked_at_us);

  EXPECT_EQ(static_cast<std::uint32_t>(value) & 0xFFFFU, payload);
  EXPECT_EQ(get_tid(value), row.fresh ? payload : 0);
}

// Far enough from both ends that the mint tick mid - window does not fall below 0 and the check
// tick mid + window stays under wrap_high.
constexpr std::int32_t mid = 500;
static_assert(mid >= window && mid + window < wrap_high);

// The last microsecond of a second lies in its last tick, so at tick t of the next second the
// stamp is t + 1 ticks old: at window - 2 its age is window - 1 and it passes, at window - 1 its
// age is window and it is refused.
INSTANTIATE_TEST_SUITE_P(
    Clock, MintedStamp,
    ::testing::Values(
        MintRow{"now_is_fresh", microsecond_of_tick(mid), 0, 0, microsecond_of_tick(mid), true},
        MintRow{"now_at_tick_zero_is_fresh", 0, 0, 0, 0, true},
        MintRow{"fresh_for_the_last_tick_of_the_window", microsecond_of_tick(mid), 0, 0,
                microsecond_of_tick(mid + window) - 1, true},
        MintRow{"stale_once_the_window_has_passed", microsecond_of_tick(mid), 0, 0,
                microsecond_of_tick(mid + window), false},
        MintRow{"minted_window_ticks_earlier_is_refused", microsecond_of_tick(mid), window, 0,
                microsecond_of_tick(mid), false},
        MintRow{"minted_window_minus_one_ticks_earlier_passes", microsecond_of_tick(mid),
                window - 1, 0, microsecond_of_tick(mid), true},
        // Counts before tick 0 wrap modulo 2^16, as the library's age does.
        MintRow{"earlier_than_tick_zero_is_refused", microsecond_of_tick(window - 1), window, 0,
                microsecond_of_tick(window - 1), false},
        MintRow{"end_of_a_second_passes_at_the_start_of_the_next", last_microsecond, 0, 1, 0, true},
        MintRow{"end_of_a_second_passes_until_its_window_ends", last_microsecond, 0, 1,
                microsecond_of_tick(window - 2), true},
        MintRow{"end_of_a_second_is_refused_after_its_window", last_microsecond, 0, 1,
                microsecond_of_tick(window - 1), false}),
    RowName());

// The all-ones payload would show if it spilled into the upper half. The cast to unsigned keeps
// the shift from copying a sign bit down.
TEST(MintAtTick, PutsTickXorConstantAboveThePayload) {
  for (const std::int32_t tick : {0, 1, mid, period - 1}) {
    const auto value = static_cast<std::uint32_t>(zel_vanto_secure_mint_at_tick(tick, 0xFFFF));
    EXPECT_EQ((value >> 16U) ^ access_constant, static_cast<std::uint32_t>(tick)) << tick;
    EXPECT_EQ(value & 0xFFFFU, 0xFFFFU) << tick;
  }
}

// One microsecond short of tick 500 still counts as 499, so the division rounds down.
TEST(CurrentTick, IsTheMicrosecondCountDividedDown) {
  FakeClock clock(second, microsecond_of_tick(mid) - 1);
  EXPECT_EQ(zel_vanto_secure_current_tick(), mid - 1);
  clock.set(second, microsecond_of_tick(mid));
  EXPECT_EQ(zel_vanto_secure_current_tick(), mid);
  clock.fail_calls(true);
  EXPECT_EQ(zel_vanto_secure_current_tick(), 0) << "a failed clock read counts as tick 0";
}

}  // namespace
}  // namespace vanto::testing
