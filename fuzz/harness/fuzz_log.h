// SPDX-License-Identifier: Apache-2.0
// The platform log as the apply_value fuzzer sees it: the fuzzer executable
// defines __android_log_print, so every line the library logs is counted and
// kept here instead of being printed.
#pragma once

#include <cstddef>
#include <string>

namespace vanto::fuzzing {

struct LogLine {
  int priority = 0;
  std::string tag;
  std::string text;
};

// Lines logged since the last call, oldest first; clears the record.
[[nodiscard]] std::size_t take_log_lines(LogLine* last);

}  // namespace vanto::fuzzing
