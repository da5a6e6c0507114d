// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's texts as pure functions: the stamp timing that --version states,
// held against the stamp rule at several settings, and how a message echoes a
// word of the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "escaped_text.h"
#include "fixture/row_name.h"
#include "stamp_timing_text.h"
#include "vanto_support/model/stamp_rule.h"
#include "vanto_support/model/timing.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// ---- The stamp timing -------------------------------------------------------

// The settings, the sentence, and the numbers it gives: a stamp minted at tick
// t above carried_above passes in the next second until tick t - subtracted,
// and never past last_tick.
struct TimingRow {
  const char* name;
  model::Timing timing;
  std::string text;
  std::int32_t carried_above;
  std::int32_t subtracted;
  std::int32_t last_tick;
};

class StampTimingText : public ::testing::TestWithParam<TimingRow> {};

// The sentence, and what it claims for every pair of the tick a stamp was
// minted at and the tick it is checked at, held against the rule: fresh in
// the same second while younger than the window, and in the next second
// (a tick below the minted one) exactly as the sentence says.
TEST_P(StampTimingText, SaysWhatTheRuleDoesAtEveryTickOfTwoSeconds) {
  const TimingRow& row = GetParam();
  const model::Timing& timing = row.timing;
  EXPECT_EQ(ctl::stamp_timing_text(
                {timing.tick_us, timing.period, timing.wrap_high, timing.wrap_low, timing.window}),
            row.text);
  int mismatches = 0;
  for (std::int32_t minted = 0; minted < timing.period; ++minted) {
    for (std::int32_t now = 0; now < timing.period; ++now) {
      const bool claimed = now >= minted
                               ? now - minted < timing.window
                               : minted > row.carried_above &&
                                     now <= std::min(minted - row.subtracted, row.last_tick);
      const bool fresh = model::fresh_by_rule(std::int64_t{now} * timing.tick_us,
                                              static_cast<std::uint16_t>(minted), timing);
      if (claimed != fresh && ++mismatches <= 5) {
        ADD_FAILURE() << "minted at tick " << minted << ", checked at tick " << now
                      << ": the rule says " << (fresh ? "fresh" : "stale");
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StampTimingText,
    ::testing::Values(
        TimingRow{.name = "defaults",
                  .timing = {1000, 1000, 900, 100, 50},
                  .text = "stamps: a tick is 1000 us (1000 ticks a second); a stamp is fresh for "
                          "50 ticks, and one minted at tick t above 950 passes in the next second "
                          "until tick t - 951",
                  .carried_above = 950,
                  .subtracted = 951,
                  .last_tick = 99},
        TimingRow{.name = "half_millisecond_ticks",
                  .timing = {500, 2000, 1500, 500, 400},
                  .text = "stamps: a tick is 500 us (2000 ticks a second); a stamp is fresh for "
                          "400 ticks, and one minted at tick t above 1600 passes in the next "
                          "second until tick t - 1601",
                  .carried_above = 1600,
                  .subtracted = 1601,
                  .last_tick = 499},
        TimingRow{.name = "window_of_one_tick",
                  .timing = {1000, 1000, 900, 100, 1},
                  .text = "stamps: a tick is 1000 us (1000 ticks a second); a stamp is fresh for "
                          "1 tick, and none passes in the next second",
                  .carried_above = 999,
                  .subtracted = 1000,
                  .last_tick = 99},
        // The build refuses a window this wide for its wrap-low; told truly all the same.
        TimingRow{.name = "window_beyond_wrap_low",
                  .timing = {1000, 1000, 980, 20, 50},
                  .text = "stamps: a tick is 1000 us (1000 ticks a second); a stamp is fresh for "
                          "50 ticks, and one minted at tick t above 980 passes in the next second "
                          "until tick t - 951, and never past tick 19",
                  .carried_above = 980,
                  .subtracted = 951,
                  .last_tick = 19}),
    RowName());

// ---- A word of the command line in a message --------------------------------

struct WordRow {
  const char* name;
  std::string word;
  std::string shown;
};

class ShownWord : public ::testing::TestWithParam<WordRow> {};

TEST_P(ShownWord, IsTheWordUnlessItHoldsAControlOrInvalidUtf8) {
  EXPECT_EQ(vanto::shown_word(GetParam().word), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ShownWord,
    ::testing::Values(
        WordRow{.name = "empty", .word = "", .shown = ""},
        WordRow{.name = "plain", .word = "frob-nicate --x=1", .shown = "frob-nicate --x=1"},
        // Printable words keep their bytes, backslashes and quotes included.
        WordRow{.name = "backslash_and_quote", .word = R"(a\n"b")", .shown = R"(a\n"b")"},
        WordRow{.name = "utf8",
                .word = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                .shown = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        WordRow{.name = "newline", .word = "a\nb", .shown = R"(a\nb)"},
        WordRow{.name = "tab", .word = "a\tb", .shown = R"(a\tb)"},
        WordRow{.name = "carriage_return", .word = "a\rb", .shown = R"(a\rb)"},
        WordRow{.name = "escape", .word = "a\x1B[2Jb", .shown = R"(a\x1B[2Jb)"},
        WordRow{.name = "delete", .word = "a\x7F", .shown = R"(a\x7F)"},
        WordRow{.name = "lone_byte_ff", .word = "a\xFF", .shown = R"(a\xFF)"},
        WordRow{.name = "cut_sequence", .word = "caf\xC3", .shown = R"(caf\xC3)"},
        WordRow{.name = "overlong_slash", .word = "\xC0\xAF", .shown = R"(\xC0\xAF)"},
        WordRow{.name = "overlong_three_bytes", .word = "\xE0\x80\xAF", .shown = R"(\xE0\x80\xAF)"},
        WordRow{.name = "surrogate", .word = "\xED\xA0\x80", .shown = R"(\xED\xA0\x80)"},
        WordRow{
            .name = "beyond_u10ffff", .word = "\xF4\x90\x80\x80", .shown = R"(\xF4\x90\x80\x80)"},
        WordRow{.name = "c1_next_line",
                .word = "a\xC2\x85"
                        "b",
                .shown = R"(a\xC2\x85b)"},
        WordRow{.name = "line_separator", .word = "a\xE2\x80\xA8", .shown = R"(a\xE2\x80\xA8)"},
        // Once escaped, a quote and a backslash are too, and so is valid UTF-8.
        WordRow{.name = "escaped_whole", .word = "\"\\\xC3\xA9\n", .shown = R"(\"\\\xC3\xA9\n)"}),
    RowName());

}  // namespace
}  // namespace vanto::testing
