// SPDX-License-Identifier: Apache-2.0
// Functions that return their argument, kept out of line: the floor of a call
// that crosses into another object and does next to nothing there.
#pragma once

#include <cstdint>

namespace vanto::bench {

[[nodiscard]] std::int16_t pass_code(std::int16_t node_code) noexcept;
[[nodiscard]] std::int32_t pass_pair(std::int32_t value, std::int32_t shift) noexcept;

}  // namespace vanto::bench
