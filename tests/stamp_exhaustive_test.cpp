// SPDX-License-Identifier: Apache-2.0
// The fast stamp check against the rule for every reading a real clock gives.
// Within a second the check decides by spans of microseconds that begin and end
// on multiples of the tick, and the rule is constant within a tick, so the two
// can differ only where a tick begins: every minted count at every tick
// boundary of the second and 1 us either side covers every reading from 0 to
// 999999 us (and the first reading past each end, which the general rule
// decides). About 2 x 10^8 checks: labelled `exhaustive`, so that it can run
// alone and stay out of the slow stages.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "fixture/requests.h"
#include "fixture/stamp_agreement.h"
#include "vanto_support/fake_clock.h"

namespace vanto::testing {
namespace {

TEST(StampCheckExhaustive, AgreesWithTheRuleAtEveryTickBoundaryOfTheSecond) {
  FakeClock clock(now_seconds, 0);
  int disagreeing_readings = 0;
  for (std::int64_t tick = 0; tick <= period; ++tick) {
    for (const std::int64_t offset : {-1, 0, 1}) {
      const std::int64_t microseconds = tick * tick_us + offset;
      clock.set(now_seconds, microseconds);
      const std::optional<std::int32_t> minted = first_disagreement_with_rule(microseconds);
      if (minted && ++disagreeing_readings <= 5) {
        ADD_FAILURE() << "at " << microseconds << " us, first at minted count " << *minted;
      }
    }
  }
  EXPECT_EQ(disagreeing_readings, 0);
}

}  // namespace
}  // namespace vanto::testing
