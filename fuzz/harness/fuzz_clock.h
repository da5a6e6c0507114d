// SPDX-License-Identifier: Apache-2.0
// The wall clock as the fuzzers set it, through the shared fake gettimeofday.
#pragma once

#include <cstdint>

namespace vanto::fuzzing {

// Every later gettimeofday returns this time (the microseconds unchecked, so a
// fuzzer can hand the library values no real clock gives).
void set_clock(std::int64_t seconds, std::int64_t microseconds);
// Makes gettimeofday fail without touching its argument.
void fail_clock();
// The number of gettimeofday calls so far.
[[nodiscard]] std::uint64_t clock_reads();

}  // namespace vanto::fuzzing
