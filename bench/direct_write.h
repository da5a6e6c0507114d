// SPDX-License-Identifier: Apache-2.0
// The floor of one request: the system calls that any writer of the node must
// make, with nothing around them.
#pragma once

#include <cstdint>
#include <string_view>

namespace vanto::bench {

// Opens path write-only, writes text in one write and closes it, as the
// library does; returns the write's result, or -1 when the open fails. Kept
// out of line, in a file of its own, so that it is called as apply_value is and
// shows up in a profile as a function of its own.
[[nodiscard]] std::int32_t write_directly(const char* path, std::string_view text) noexcept;

}  // namespace vanto::bench
