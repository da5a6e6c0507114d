// SPDX-License-Identifier: Apache-2.0
// Whole-number arguments: decimal (optionally negative) or 0x hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vanto::ctl {

// The number text spells, or nothing when it is not one; "0x10" and "16" are the
// same number, "010" is ten. Magnitudes beyond 2^40 come back as 2^40, which lies
// outside every range vanto-ctl asks for.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

}  // namespace vanto::ctl
