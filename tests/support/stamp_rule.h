// SPDX-License-Identifier: Apache-2.0
// The stamp rule written out step by step in wide arithmetic, for tests to
// hold the library's check against.
#pragma once

#include <cstdint>
#include <optional>

#include "support/stamps.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {

// The tick count taken modulo 2^16 and read as signed 16 bits, the carry of a
// stamp from the end of the previous second, the age modulo 2^16.
constexpr bool fresh_by_rule(std::int64_t microseconds, std::int64_t minted) {
  const auto modulo_2_16 = [](std::int64_t number) {
    return ((number % 0x10000) + 0x10000) % 0x10000;
  };
  const auto as_signed_16 = [](std::int64_t number) {
    return number >= 0x8000 ? number - 0x10000 : number;
  };
  std::int64_t ticks = modulo_2_16(microseconds / tick_us);
  if (as_signed_16(ticks) < wrap_low && as_signed_16(minted) > wrap_high) {
    ticks += period;
  }
  return modulo_2_16(ticks - minted) < window;
}

// The first minted count, of all 2^16, whose stamp get_tid judges otherwise
// than the rule does at this clock reading, which the caller has set.
inline std::optional<std::int32_t> first_disagreement_with_rule(std::int64_t microseconds) {
  constexpr std::int16_t payload = 0x1234;
  for (std::int32_t minted = 0; minted < 0x10000; ++minted) {
    const bool fresh = get_tid(stamped(minted, payload)) == payload;
    if (fresh != fresh_by_rule(microseconds, minted)) {
      return minted;
    }
  }
  return std::nullopt;
}

}  // namespace vanto::testing
