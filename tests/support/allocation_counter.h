// SPDX-License-Identifier: Apache-2.0
// Counts every call into the heap that anything in the test process makes
// while a counter is armed. The test executable replaces malloc and its
// relatives, and operator new and delete, with counting ones that forward to
// the C library's own allocator.
#pragma once

#include <cstddef>

namespace vanto::testing {

// Counts from construction on, on every thread, until stop() or the end of
// the counter's life. Only one counter may be armed at a time.
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  AllocationCounter(AllocationCounter&&) = delete;
  AllocationCounter& operator=(AllocationCounter&&) = delete;

  // Stops counting and returns the number of calls seen.
  std::size_t stop();
};

// True when calls to malloc reach the counting replacement (a tool that
// brings its own allocator would take them instead).
bool allocation_counting_works();

}  // namespace vanto::testing
