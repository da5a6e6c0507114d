// SPDX-License-Identifier: Apache-2.0
// The CPUs a request may name: 0 to ZEL_VANTO_SECURE_CPU_COUNT - 1. Texts that
// name the range are made from the count too, so that none restates it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zel_vanto_secure.h"

namespace vanto::rules {

inline constexpr std::int32_t last_cpu_number = ZEL_VANTO_SECURE_CPU_COUNT - 1;

[[nodiscard]] constexpr bool is_cpu_number(std::int32_t cpu) noexcept {
  return cpu >= 0 && cpu <= last_cpu_number;
}

// A text that names the range: before, the first CPU number, between, the
// last one ("0 to 7", or "CPU number, 0 to 7"). Made at compile time, where a
// text too long for it fails the build, and ended by a zero byte so that it
// serves as a C string.
class CpuRangeText {
 public:
  consteval CpuRangeText(std::string_view before, std::string_view between) noexcept {
    append(before);
    append_number(0);
    append(between);
    append_number(last_cpu_number);
    bytes_[length_] = '\0';
  }

  [[nodiscard]] constexpr const char* c_str() const noexcept { return bytes_.data(); }

 private:
  constexpr void append(std::string_view piece) noexcept {
    for (const char c : piece) {
      bytes_[length_++] = c;
    }
  }

  constexpr void append_number(std::int32_t number) noexcept {
    std::array<char, 10> digits{};  // the most a non-negative int32 needs
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0) {
      bytes_[length_++] = digits[--count];
    }
  }

  // Room for the text and the zero byte after it.
  std::array<char, 48> bytes_{};
  std::size_t length_ = 0;
};

// "0 to 7" and "0-7", as vanto-ctl's messages and help name the CPUs.
inline constexpr CpuRangeText cpu_range_in_words{"", " to "};
inline constexpr CpuRangeText cpu_range_in_figures{"", "-"};

}  // namespace vanto::rules
