// SPDX-License-Identifier: Apache-2.0
// Stamped values for tests, benchmarks and fuzzers, minted by the trusted
// client's own header.
#pragma once

#include <cstdint>

#include "vanto_support/model/timing.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::model {

// The client's stamp of `tick` (modulo 2^16) over the low 16 bits of payload.
inline std::int32_t mint_at_tick(std::int32_t tick, std::int32_t payload) {
  return zel_vanto_secure_mint_at_tick(tick, static_cast<std::uint16_t>(payload));
}

// A tick count beyond every second, read as negative so that it is never
// carried: no clock reading within a second accepts a stamp of it.
inline constexpr std::int32_t never_fresh_tick = 0xC000;

// The same stamp as a client whose access constant is `key` would mint it.
constexpr std::int32_t under_key(std::int32_t stamped_value, std::uint16_t key) {
  const std::uint32_t rekey = static_cast<std::uint32_t>(key ^ access_constant) << 16U;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(stamped_value) ^ rekey);
}

}  // namespace vanto::model
