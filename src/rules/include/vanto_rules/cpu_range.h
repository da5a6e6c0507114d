// SPDX-License-Identifier: Apache-2.0
// A word that names CPUs, as vanto-ctl's requests and the device kit's CPU
// policies take it: one CPU, a range "A-B" of them, or "all". A number is
// decimal (optionally signed, so that a negative one is out of range rather
// than no number) or 0x hex.
#pragma once

#include <cstdint>
#include <string_view>

#include "vanto_rules/cpu_numbers.h"

namespace vanto::rules {

// Why a word names no CPUs.
enum class CpuRangeFault : std::uint8_t {
  none,
  not_a_number,  // no dash after its first byte, and not a number
  not_a_range,   // a dash after its first byte, but not two numbers around it
  out_of_range,  // a CPU outside 0 to last_cpu_number
  backwards,     // a range whose first CPU is above its last
};

// The CPUs first to last, or the fault and first == last == 0.
struct CpuRange {
  std::int32_t first = 0;
  std::int32_t last = 0;
  CpuRangeFault fault = CpuRangeFault::none;
};

namespace cpu_range_detail {

// A number's value, or -1 for a text that is none. Values beyond the last
// CPU come back as last_cpu_number + 1, so that a long one cannot overflow.
constexpr std::int32_t too_large = last_cpu_number + 1;

[[nodiscard]] constexpr std::int32_t digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return 99;
}

struct Number {
  bool valid = false;
  bool negative = false;
  std::int32_t magnitude = 0;  // at most too_large
};

[[nodiscard]] constexpr Number parse_number(std::string_view text) noexcept {
  Number number;
  std::int32_t base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '-') {
    number.negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return number;
  }
  for (const char c : text) {
    const std::int32_t digit = digit_value(c);
    if (digit >= base) {
      return number;
    }
    number.magnitude = number.magnitude * base + digit;
    if (number.magnitude > too_large) {
      number.magnitude = too_large;
    }
  }
  number.valid = true;
  return number;
}

[[nodiscard]] constexpr CpuRange fault(CpuRangeFault why) noexcept {
  return CpuRange{.fault = why};
}

}  // namespace cpu_range_detail

[[nodiscard]] constexpr CpuRange parse_cpu_range(std::string_view word) noexcept {
  using namespace cpu_range_detail;
  if (word == "all") {
    return CpuRange{.first = 0, .last = last_cpu_number};
  }
  // A dash after the first byte splits a range; a leading one is a sign.
  const std::size_t dash = word.find('-', 1);
  if (dash == std::string_view::npos) {
    const Number cpu = parse_number(word);
    if (!cpu.valid) {
      return fault(CpuRangeFault::not_a_number);
    }
    if ((cpu.negative && cpu.magnitude != 0) || cpu.magnitude > last_cpu_number) {
      return fault(CpuRangeFault::out_of_range);
    }
    return CpuRange{.first = cpu.magnitude, .last = cpu.magnitude};
  }
  const Number first = parse_number(word.substr(0, dash));
  const Number last = parse_number(word.substr(dash + 1));
  if (!first.valid || !last.valid) {
    return fault(CpuRangeFault::not_a_range);
  }
  if ((first.negative && first.magnitude != 0) ||
      (!last.negative && last.magnitude > last_cpu_number)) {
    return fault(CpuRangeFault::out_of_range);
  }
  const std::int32_t first_cpu = first.magnitude;
  const std::int32_t last_cpu = last.negative ? -last.magnitude : last.magnitude;
  if (first_cpu > last_cpu) {
    return fault(CpuRangeFault::backwards);
  }
  return CpuRange{.first = first_cpu, .last = last_cpu};
}

}  // namespace vanto::rules
