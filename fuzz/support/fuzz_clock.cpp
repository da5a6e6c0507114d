// SPDX-License-Identifier: Apache-2.0
#include "support/fuzz_clock.h"

#include <sys/time.h>
#include <time.h>

namespace {

// The fuzzers run their inputs on one thread.
bool engaged = false;
bool failing = false;
std::int64_t fake_seconds = 0;
std::int64_t fake_microseconds = 0;
std::uint64_t read_count = 0;

}  // namespace

// The real time until a fuzzer first sets the clock, so that nothing running
// before the first input sees a fake one.
extern "C" int gettimeofday(struct timeval* tv, void* /*tz*/) noexcept {
  ++read_count;
  if (!engaged) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tv->tv_sec = now.tv_sec;
    tv->tv_usec = static_cast<suseconds_t>(now.tv_nsec / 1000);
    return 0;
  }
  if (failing) {
    return -1;
  }
  tv->tv_sec = static_cast<time_t>(fake_seconds);
  tv->tv_usec = static_cast<suseconds_t>(fake_microseconds);
  return 0;
}

namespace vanto::fuzzing {

void set_clock(std::int64_t seconds, std::int64_t microseconds) {
  engaged = true;
  failing = false;
  fake_seconds = seconds;
  fake_microseconds = microseconds;
}

void fail_clock() {
  engaged = true;
  failing = true;
}

std::uint64_t clock_reads() { return read_count; }

}  // namespace vanto::fuzzing
