// SPDX-License-Identifier: Apache-2.0
// Requests as the tests send them: the clock held at one tick, stamps minted
// at that tick or a whole window before it, and the node codes by name.
#pragma once

#include <cstdint>

#include "support/model/node_codes.h"
#include "support/model/stamps.h"
#include "support/model/timing.h"

namespace vanto::testing {

using model::access_constant;
using model::period;
using model::tick_us;
using model::window;
using model::wrap_high;
using model::wrap_low;

// The tick the tests hold the clock at, and the time that is.
inline constexpr std::int32_t now = 500;
inline constexpr std::int64_t now_seconds = 1'700'000'000;
inline constexpr std::int64_t now_microseconds = model::first_microsecond(now);

inline std::int32_t fresh(std::int32_t payload) { return model::mint_at_tick(now, payload); }
inline std::int32_t stale(std::int32_t payload) {
  return model::mint_at_tick(now - window, payload);
}

using model::code::cpu_boost;
using model::code::gpu_boost;
using model::code::high_cpu_util;
using model::code::low_latency;
using model::code::no_node;
using model::code::pipeline;
// One past a code: selects no node, so a request with it writes nothing.
inline constexpr std::int16_t unknown_code = 39;

}  // namespace vanto::testing
