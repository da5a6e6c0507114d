// SPDX-License-Identifier: Apache-2.0
// Requests as the tests send them: the clock held at one tick, stamps minted
// at that tick or a whole window before it, and the node codes by name.
#pragma once

#include <cstdint>

#include "support/stamps.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {

// The tick the tests hold the clock at, and the time that is.
inline constexpr std::int32_t now = 500;
inline constexpr std::int64_t now_seconds = 1'700'000'000;
inline constexpr std::int64_t now_microseconds = std::int64_t{now} * tick_us;

constexpr std::int32_t fresh(std::int32_t payload) { return stamped(now, payload); }
constexpr std::int32_t stale(std::int32_t payload) { return stamped(now - window, payload); }

inline constexpr std::int16_t cpu_boost = ZEL_VANTO_SECURE_CODE_CPU_BOOST;
inline constexpr std::int16_t gpu_boost = ZEL_VANTO_SECURE_CODE_GPU_BOOST;
inline constexpr std::int16_t high_cpu_util = ZEL_VANTO_SECURE_CODE_HIGH_CPU_UTIL_BOOST;
inline constexpr std::int16_t low_latency = ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST;
inline constexpr std::int16_t pipeline = ZEL_VANTO_SECURE_CODE_THREAD_PIPELINE;
inline constexpr std::int16_t no_node = ZEL_VANTO_SECURE_CODE_NO_NODE;
// One past a code: selects no node, so a request with it writes nothing.
inline constexpr std::int16_t unknown_code = 39;

}  // namespace vanto::testing
