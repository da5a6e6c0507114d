// SPDX-License-Identifier: Apache-2.0
// Whether the test runs under a tool that changes how threads and child
// processes behave, for the tests that must leave a case out there.
#pragma once

#include <cstdlib>
#include <string_view>

namespace vanto::testing {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool under_thread_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool under_thread_sanitizer = true;
#else
inline constexpr bool under_thread_sanitizer = false;
#endif
#else
inline constexpr bool under_thread_sanitizer = false;
#endif

// valgrind preloads its own libraries into the programs it runs.
inline bool under_valgrind() {
  const char* const preload = std::getenv("LD_PRELOAD");  // NOLINT(concurrency-mt-unsafe)
  return preload != nullptr &&
         std::string_view(preload).find("vgpreload") != std::string_view::npos;
}

}  // namespace vanto::testing
