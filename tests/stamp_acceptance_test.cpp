// SPDX-License-Identifier: Apache-2.0
// How many of the 65536 possible stamps the check accepts at a given tick: the
// figure that the odds of a guessed stamp in SECURITY.md rest on. A window's
// worth at every tick, twice that early in a second, when the last ticks of
// the previous second count too.
#include <gtest/gtest.h>

#include <cstdint>

#include "fixture/requests.h"
#include "vanto_support/fake_clock.h"
#include "vanto_support/model/stamps.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

std::int32_t accepted_stamps_at(std::int32_t tick) {
  FakeClock clock(now_seconds, 0);
  clock.set_tick(tick);
  std::int32_t accepted = 0;
  // Every stamp once; any non-zero payload, since only the stamp decides.
  for (std::int32_t minted = 0; minted <= 0xFFFF; ++minted) {
    accepted += get_tid(model::mint_at_tick(minted, 1)) != 0 ? 1 : 0;
  }
  return accepted;
}

TEST(StampAcceptance, AWindowOfStampsPerTickTwoInTheWrapZone) {
  initLibrary();
  const std::int32_t ticks[] = {
      0,          1,         window - 1,    window,    wrap_low - 1, wrap_low, wrap_low + 1,
      period / 2, wrap_high, wrap_high + 1, period - 1};
  for (const std::int32_t tick : ticks) {
    const std::int32_t expected = tick < wrap_low ? 2 * window : window;
    EXPECT_EQ(accepted_stamps_at(tick), expected) << "at tick " << tick;
  }
}

}  // namespace
}  // namespace vanto::testing
