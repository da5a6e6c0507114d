// SPDX-License-Identifier: Apache-2.0
// Control over the wall clock that the library reads.
//
// A program that links vanto_fake_clock whole defines gettimeofday itself; the
// library's call resolves to that definition, so a test or fuzzer can put the
// clock at any microsecond and none depends on where the real clock stands.
#pragma once

#include <cstdint>

namespace vanto::testing {

// The second that tests and fuzzers hold the clock in. A stamp never reads the
// seconds; one fixed second keeps every run alike.
inline constexpr std::int64_t now_seconds = 1'700'000'000;

class FakeClock {
 public:
  // Every gettimeofday returns this time until the guard goes away.
  FakeClock(std::int64_t seconds, std::int64_t microseconds);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  FakeClock(FakeClock&&) = delete;
  FakeClock& operator=(FakeClock&&) = delete;

  void set(std::int64_t seconds, std::int64_t microseconds);
  // The first microsecond of the given tick of the current second.
  void set_tick(std::int32_t tick);
  // Makes the clock's own call fail, leaving the time value as it was passed.
  void fail_calls(bool fail);

  [[nodiscard]] static std::int64_t calls();
};

}  // namespace vanto::testing
