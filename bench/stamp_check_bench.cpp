// SPDX-License-Identifier: Apache-2.0
// The stamp check against its floor, the one clock read it makes.
#include <benchmark/benchmark.h>
#include <sys/time.h>

#include <cstdint>

#include "fresh_stamp.h"
#include "suite.h"
#include "zel_vanto_secure.h"

namespace vanto::bench {
namespace {

constexpr std::int32_t payload = 1234;
// A check costs tens of nanoseconds: 4096 calls take well under a millisecond.
constexpr std::int32_t remint_interval = 4096;

void read_clock(benchmark::State& state) {
  FreshStamp stamps(payload, remint_interval);
  for (auto _ : state) {
    benchmark::DoNotOptimize(stamps.next());
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0) [[unlikely]] {
      state.SkipWithError("gettimeofday failed");
      break;
    }
    benchmark::DoNotOptimize(now.tv_usec);
  }
}

// Each loop renews its stamp when it is refused (the thread was held off the
// CPU past the window), so that every timed call is a granted check.
void check_with_get_tid(benchmark::State& state) {
  FreshStamp stamps(payload, remint_interval);
  for (auto _ : state) {
    if (get_tid(stamps.next()) != payload) [[unlikely]] {
      stamps.renew();
    }
  }
}

void check_with_extract_value(benchmark::State& state) {
  FreshStamp stamps(payload, remint_interval);
  for (auto _ : state) {
    if (extract_value(stamps.next(), false) != payload) [[unlikely]] {
      stamps.renew();
    }
  }
}

void skip_with_extract_value(benchmark::State& state) {
  FreshStamp stamps(payload, remint_interval);
  const std::int32_t value = mint_stale(payload);
  for (auto _ : state) {
    benchmark::DoNotOptimize(stamps.next());
    // A stale stamp, let through by the skip flag: the clock is still read.
    if (extract_value(value, true) != payload) [[unlikely]] {
      state.SkipWithError("a skipped check did not return the payload");
      break;
    }
  }
}

}  // namespace

std::vector<Comparison> register_stamp_check_benchmarks() {
  benchmark::RegisterBenchmark(clock_read_benchmark, read_clock);
  benchmark::RegisterBenchmark("get_tid", check_with_get_tid);
  benchmark::RegisterBenchmark("extract_value/checked", check_with_extract_value);
  benchmark::RegisterBenchmark("extract_value/skip_check", skip_with_extract_value);
  return {
      {"get_tid", clock_read_benchmark, stamp_check_target},
      {"extract_value/checked", clock_read_benchmark, stamp_check_target},
      {"extract_value/skip_check", clock_read_benchmark, stamp_check_target},
  };
}

}  // namespace vanto::bench
