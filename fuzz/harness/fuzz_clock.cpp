// SPDX-License-Identifier: Apache-2.0
#include "harness/fuzz_clock.h"

#include "vanto_support/fake_clock.h"

namespace vanto::fuzzing {
namespace {

// Engaged on first use and for the rest of the process, so that nothing that
// runs before the first input sees a fake time.
testing::FakeClock& clock() {
  static testing::FakeClock clock{0, 0};
  return clock;
}

}  // namespace

void set_clock(std::int64_t seconds, std::int64_t microseconds) {
  clock().set(seconds, microseconds);
  clock().fail_calls(false);
}

void fail_clock() { clock().fail_calls(true); }

std::uint64_t clock_reads() { return static_cast<std::uint64_t>(testing::FakeClock::calls()); }

}  // namespace vanto::fuzzing
