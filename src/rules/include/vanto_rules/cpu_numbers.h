// SPDX-License-Identifier: Apache-2.0
// The CPUs a request may name: 0 to ZEL_VANTO_SECURE_CPU_COUNT - 1.
#pragma once

#include <cstdint>

#include "zel_vanto_secure.h"

namespace vanto::rules {

inline constexpr std::int32_t last_cpu_number = ZEL_VANTO_SECURE_CPU_COUNT - 1;

[[nodiscard]] constexpr bool is_cpu_number(std::int32_t cpu) noexcept {
  return cpu >= 0 && cpu <= last_cpu_number;
}

}  // namespace vanto::rules
