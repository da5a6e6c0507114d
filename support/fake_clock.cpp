// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/fake_clock.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>

#include "zel_vanto_secure_config.h"

namespace {

std::atomic<bool> engaged{false};
std::atomic<bool> failing{false};
std::atomic<std::int64_t> fake_seconds{0};
std::atomic<std::int64_t> fake_microseconds{0};
std::atomic<std::int64_t> call_count{0};

// The C library's own declaration fixes the second parameter's type (void* in
// glibc, struct timezone* in bionic) and whether it is noexcept, which the
// definition below must repeat; both are deduced from a pointer to it.
template <typename Timezone, bool no_throw>
Timezone timezone_argument(int (*)(timeval*, Timezone) noexcept(no_throw));
template <typename Timezone, bool no_throw>
constexpr bool declared_noexcept(int (* /*clock*/)(timeval*, Timezone) noexcept(no_throw)) {
  return no_throw;
}
using TimezoneArgument = decltype(timezone_argument(&::gettimeofday));

}  // namespace

// Interposes the C library's gettimeofday for the library under test (and for
// anything else in the test process): the fake time while a FakeClock lives,
// the real time otherwise.
extern "C" int gettimeofday(struct timeval* tv,
                            TimezoneArgument /*tz*/) noexcept(declared_noexcept(&::gettimeofday)) {
  call_count.fetch_add(1, std::memory_order_relaxed);
  if (!engaged.load(std::memory_order_acquire)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tv->tv_sec = now.tv_sec;
    tv->tv_usec = static_cast<suseconds_t>(now.tv_nsec / 1000);
    return 0;
  }
  if (failing.load(std::memory_order_relaxed)) {
    return -1;
  }
  tv->tv_sec = static_cast<time_t>(fake_seconds.load(std::memory_order_relaxed));
  tv->tv_usec = static_cast<suseconds_t>(fake_microseconds.load(std::memory_order_relaxed));
  return 0;
}

namespace vanto::testing {

FakeClock::FakeClock(std::int64_t seconds, std::int64_t microseconds) {
  set(seconds, microseconds);
  engaged.store(true, std::memory_order_release);
}

FakeClock::~FakeClock() {
  engaged.store(false, std::memory_order_release);
  failing.store(false, std::memory_order_relaxed);
}

void FakeClock::set(std::int64_t seconds, std::int64_t microseconds) {
  fake_seconds.store(seconds, std::memory_order_relaxed);
  fake_microseconds.store(microseconds, std::memory_order_relaxed);
}

void FakeClock::set_tick(std::int32_t tick) {
  fake_microseconds.store(std::int64_t{tick} * VANTO_STAMP_TICK_US, std::memory_order_relaxed);
}

void FakeClock::fail_calls(bool fail) { failing.store(fail, std::memory_order_relaxed); }

std::int64_t FakeClock::calls() { return call_count.load(std::memory_order_relaxed); }

}  // namespace vanto::testing
