// SPDX-License-Identifier: Apache-2.0
// The stamp rule as get_tid and extract_value apply it, with the clock held at
// chosen ticks.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "fixture/stamp_agreement.h"
#include "vanto_support/fake_clock.h"
#include "vanto_support/model/stamp_rule.h"
#include "vanto_support/model/stamps.h"
#include "vanto_support/model/timing.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

using model::mint_at_tick;
// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

constexpr std::int16_t payload = 0x1234;

struct StampRow {
  const char* name;
  std::int32_t tick_now;
  std::int32_t minted;  // taken modulo 2^16
  bool fresh;
};

class StampRule : public ::testing::TestWithParam<StampRow> {
 protected:
  void SetUp() override { initLibrary(); }
  void TearDown() override { initLibrary(); }
};

TEST_P(StampRule, DecidesByAgeInTicks) {
  const StampRow& row = GetParam();
  FakeClock clock(now_seconds, 0);
  clock.set_tick(row.tick_now);
  const std::int32_t value = mint_at_tick(row.minted, payload);

  EXPECT_EQ(model::fresh_by_rule(model::first_microsecond(row.tick_now),
                                 static_cast<std::uint16_t>(row.minted)),
            row.fresh)
      << "the rule, as the other tests and the fuzzers have it";

  const std::int16_t expected = row.fresh ? payload : 0;
  EXPECT_EQ(get_tid(value), expected);
  EXPECT_EQ(extract_value(value, false), expected);
  EXPECT_EQ(extract_value(value, true), payload) << "skip_check returns the payload regardless";
}

constexpr std::int32_t mid = 500;
static_assert(mid >= window && mid + 1 < wrap_high);

INSTANTIATE_TEST_SUITE_P(
    Edges, StampRule,
    ::testing::Values(StampRow{"age_zero", mid, mid, true},
                      StampRow{"age_window_minus_one", mid, mid - (window - 1), true},
                      StampRow{"age_window", mid, mid - window, false},
                      StampRow{"one_tick_ahead_wraps_to_65535", mid, mid + 1, false},
                      StampRow{"far_in_the_past", mid, 0, false},
                      StampRow{"first_tick_of_second", 0, 0, true},
                      StampRow{"last_tick_of_second", period - 1, period - 1, true},
                      // A stamp from the end of the previous second, early in this one.
                      StampRow{"previous_second_within_window", 10, period - (window - 11), true},
                      StampRow{"previous_second_at_window", 10, period - (window - 10), false},
                      StampRow{"previous_second_last_tick_at_tick_zero", 0, period - 1, true},
                      // The carry applies only while the current tick is below wrap-low,
                      // and only for a minted count above wrap-high (both strict).
                      StampRow{"carry_just_below_wrap_low", wrap_low - 1, wrap_low - 1 + period - 1,
                               true},
                      StampRow{"no_carry_at_wrap_low", wrap_low, wrap_low + period - 1, false},
                      // Counts of 0x8000 and above read as negative and are never carried
                      // (a carry would add a whole second to their age);
                      // the age is taken modulo 2^16.
                      StampRow{"age_modulo_2_16_fresh", 10, 0x10000 - (window - 11), true},
                      StampRow{"age_modulo_2_16_at_window", 10, 0x10000 - (window - 10), false}),
    RowName());

struct ClockRow {
  const char* name;
  std::int64_t microseconds;
};

class EveryMintedCount : public ::testing::TestWithParam<ClockRow> {};

// Every one of the 2^16 stamps at one clock reading: the check agrees with the
// rule, at the first and last microsecond of the ticks where the rule turns,
// and for readings outside the second that only an interposed clock returns.
TEST_P(EveryMintedCount, AgreesWithTheRule) {
  const ClockRow& row = GetParam();
  FakeClock clock(now_seconds, row.microseconds);
  const std::optional<std::int32_t> minted = first_disagreement_with_rule(row.microseconds);
  EXPECT_FALSE(minted) << "first at minted count " << minted.value_or(-1);
}

constexpr std::int64_t first_us(std::int32_t tick) { return std::int64_t{tick} * tick_us; }
constexpr std::int64_t last_us(std::int32_t tick) { return first_us(tick + 1) - 1; }
constexpr std::int64_t second_us = first_us(period);

INSTANTIATE_TEST_SUITE_P(
    Readings, EveryMintedCount,
    ::testing::Values(ClockRow{"start_of_second", 0}, ClockRow{"end_of_first_tick", last_us(0)},
                      ClockRow{"window_minus_one", first_us(window - 1)},
                      ClockRow{"window", last_us(window)},
                      ClockRow{"last_carried_tick", last_us(wrap_low - 1)},
                      ClockRow{"wrap_low", first_us(wrap_low)}, ClockRow{"mid", first_us(mid)},
                      ClockRow{"wrap_high", last_us(wrap_high)},
                      ClockRow{"after_wrap_high", first_us(wrap_high + 1)},
                      ClockRow{"end_of_second", second_us - 1}, ClockRow{"one_second", second_us},
                      ClockRow{"past_the_second", second_us + first_us(mid)},
                      ClockRow{"past_2_16_ticks", first_us(0x10000 + 5)},
                      // The carry's test is strict, on the count modulo 2^16
                      // read as signed: a reading of 2^16 + wrap-low ticks is
                      // not carried, one of -10 ticks is.
                      ClockRow{"past_2_16_plus_wrap_low", first_us(0x10000 + wrap_low)},
                      ClockRow{"minus_10_ticks", -first_us(10)}, ClockRow{"negative", -1},
                      ClockRow{"negative_tick", -first_us(wrap_low)}),
    RowName());

TEST(StampCheck, SecondsAreNotPartOfTheStamp) {
  FakeClock clock(now_seconds, 0);
  clock.set_tick(mid);
  const std::int32_t value = mint_at_tick(mid - 1, payload);
  ASSERT_EQ(get_tid(value), payload);
  for (const std::int64_t later : {1, 2, 3600, 86'400 * 365}) {
    clock.set(now_seconds + later, std::int64_t{mid} * tick_us);
    EXPECT_EQ(get_tid(value), payload) << "replayed " << later << " s later";
    clock.set(now_seconds + later, std::int64_t{mid + window} * tick_us);
    EXPECT_EQ(get_tid(value), 0) << "too old within its second, " << later << " s later";
  }
}

TEST(StampCheck, TickIsTheMicrosecondCountDividedDown) {
  FakeClock clock(now_seconds, 0);
  const std::int32_t value = mint_at_tick(mid, payload);
  clock.set(now_seconds, std::int64_t{mid} * tick_us - 1);  // last microsecond of tick mid - 1
  EXPECT_EQ(get_tid(value), 0);
  clock.set(now_seconds, std::int64_t{mid} * tick_us);
  EXPECT_EQ(get_tid(value), payload);
  clock.set(now_seconds, std::int64_t{mid + window} * tick_us - 1);
  EXPECT_EQ(get_tid(value), payload);
}

TEST(StampCheck, PayloadIsSignedSixteenBits) {
  FakeClock clock(now_seconds, 0);
  clock.set_tick(mid);
  EXPECT_EQ(get_tid(mint_at_tick(mid, 0x8000)), -32768);
  EXPECT_EQ(get_tid(mint_at_tick(mid, 0xFFFF)), -1);
  EXPECT_EQ(get_tid(mint_at_tick(mid, 0x7FFF)), 32767);
  EXPECT_EQ(get_tid(mint_at_tick(mid, 0)), 0) << "a fresh payload of 0 looks like a refusal";
  EXPECT_EQ(extract_value(mint_at_tick(mid - window, 0x8000), true), -32768);
}

TEST(StampCheck, ReadsTheClockOncePerCheckEvenWhenSkipped) {
  FakeClock clock(now_seconds, 0);
  const std::int64_t before = FakeClock::calls();
  (void)get_tid(0);
  (void)extract_value(0, false);
  (void)extract_value(0, true);
  EXPECT_EQ(FakeClock::calls() - before, 3);
}

TEST(StampCheck, FailedClockReadCountsAsTickZero) {
  FakeClock clock(now_seconds, 0);
  clock.set_tick(mid);
  clock.fail_calls(true);
  EXPECT_EQ(get_tid(mint_at_tick(0, payload)), payload);
  EXPECT_EQ(get_tid(mint_at_tick(mid, payload)), 0);
}

TEST(StampCheck, KeyCodeStoresGovernLaterChecksUntilRestored) {
  FakeClock clock(now_seconds, 0);
  clock.set_tick(mid);
  constexpr std::uint16_t other_key = access_constant ^ 0x0F0FU;
  ASSERT_EQ(key_code, access_constant);

  key_code = other_key;
  EXPECT_EQ(get_tid(model::under_key(mint_at_tick(mid, payload), other_key)), payload);
  EXPECT_EQ(get_tid(mint_at_tick(mid, payload)), 0);

  initLibrary();
  EXPECT_EQ(key_code, access_constant);
  EXPECT_EQ(get_tid(mint_at_tick(mid, payload)), payload);
  EXPECT_EQ(get_tid(model::under_key(mint_at_tick(mid, payload), other_key)), 0);

  key_code = other_key;
  create_key_code();
  EXPECT_EQ(key_code, access_constant);
  EXPECT_EQ(get_tid(mint_at_tick(mid, payload)), payload);
}

}  // namespace
}  // namespace vanto::testing
