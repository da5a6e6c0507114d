// SPDX-License-Identifier: Apache-2.0
#include "number_argument.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vanto::ctl {

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const bool negative = !hex && text.size() > 1 && text[0] == '-';
  text.remove_prefix(hex ? 2 : negative ? 1 : 0);
  if (text.empty() || text[0] == '+' || text[0] == '-') {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, hex ? 16 : 10);
  if (end != text.data() + text.size() ||
      (error != std::errc{} && error != std::errc::result_out_of_range)) {
    return std::nullopt;
  }
  // Anything larger lies far outside every range asked for, and the range
  // check reports it as such.
  constexpr std::uint64_t limit = std::uint64_t{1} << 40U;
  const auto value =
      static_cast<std::int64_t>(error == std::errc{} ? std::min(magnitude, limit) : limit);
  return negative ? -value : value;
}

}  // namespace vanto::ctl
