// SPDX-License-Identifier: Apache-2.0
#include "harness/fuzz_log.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>

namespace {

std::size_t line_count = 0;
vanto::fuzzing::LogLine last_line;

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, fmt);
  // A line over 511 characters is cut to fit, but length still counts it whole.
  const int length = std::vsnprintf(text, sizeof text, fmt, arguments);
  va_end(arguments);
  ++line_count;
  last_line.priority = prio;
  // Assigning a null pointer to a std::string is undefined, hence the marker.
  last_line.tag = tag == nullptr ? "<null>" : tag;
  last_line.text = length < 0 ? "<format error>" : text;
  return length;
}

namespace vanto::fuzzing {

std::size_t take_log_lines(LogLine* last) {
  const std::size_t count = line_count;
  if (last != nullptr) {
    *last = last_line;
  }
  // With nothing logged in between, the next call returns 0 and an empty line.
  line_count = 0;
  last_line = LogLine{};
  return count;
}

}  // namespace vanto::fuzzing
