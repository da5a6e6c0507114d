// SPDX-License-Identifier: Apache-2.0
#include "call_floor.h"

namespace vanto::bench {

std::int16_t pass_code(std::int16_t node_code) noexcept { return node_code; }

// The xor makes the result depend on both arguments: 13 and 1 give 12.
std::int32_t pass_pair(std::int32_t value, std::int32_t shift) noexcept { return value ^ shift; }

}  // namespace vanto::bench
