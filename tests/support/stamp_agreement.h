// SPDX-License-Identifier: Apache-2.0
// The library's stamp check held against the rule for all 2^16 minted counts
// at one clock reading.
#pragma once

#include <cstdint>
#include <optional>

#include "support/model/stamp_rule.h"
#include "support/model/stamps.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {

// The first minted count whose stamp get_tid judges otherwise than the rule
// does at this clock reading, which the caller has set.
inline std::optional<std::int32_t> first_disagreement_with_rule(std::int64_t microseconds) {
  constexpr std::int16_t payload = 0x1234;
  for (std::int32_t minted = 0; minted < 0x10000; ++minted) {
    const bool fresh = get_tid(model::mint_at_tick(minted, payload)) == payload;
    if (fresh != model::fresh_by_rule(microseconds, static_cast<std::uint16_t>(minted))) {
      return minted;
    }
  }
  return std::nullopt;
}

}  // namespace vanto::testing
