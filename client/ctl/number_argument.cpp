// SPDX-License-Identifier: Apache-2.0
#include "number_argument.h"

#include <charconv>
#include <system_error>

namespace vanto::ctl {

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  int base = 10;
  bool negative = false;
  // A bare "0x" is too short for this branch; it is read as decimal and rejected at the x, as is
  // "-0x10" once its minus is removed.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // On overflow from_chars still moves end past the digits, so a long run of digits goes on to the
  // clamp, while "12a" is rejected.
  if (end != text.data() + text.size() ||
      (error != std::errc{} && error != std::errc::result_out_of_range)) {
    return std::nullopt;
  }
  // Anything larger lies far outside every range asked for, and the range
  // check reports it as such.
  constexpr std::uint64_t limit = std::uint64_t{1} << 40U;
  // The error is tested too because from_chars leaves magnitude at 0 on overflow.
  if (error == std::errc::result_out_of_range || magnitude > limit) {
    magnitude = limit;
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

}  // namespace vanto::ctl
