// The rule that decides whether a stamp is fresh, and the payload it guards.
#pragma once

#include <cstdint>

namespace vanto::access {

// True when the stamp in bits 31..16 of stamped_value is a tick count of the
// wall clock's current second, at most stamp_window - 1 ticks old, XOR-ed with
// key_code. Reads the clock once.
[[nodiscard]] bool stamp_is_fresh(std::int32_t stamped_value) noexcept;

// Bits 15..0 of stamped_value as a signed 16-bit number.
[[nodiscard]] constexpr std::int16_t payload_of(std::int32_t stamped_value) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(stamped_value) & 0xFFFFU);
}

// The payload when skip_check is true or the stamp is fresh, else 0; the clock
// is read in either case. The library's own callers use this rather than the
// exported symbols, which another object in the process could interpose.
[[nodiscard]] inline std::int16_t checked_payload(std::int32_t stamped_value,
                                                  bool skip_check) noexcept {
  const bool fresh = stamp_is_fresh(stamped_value);
  return skip_check || fresh ? payload_of(stamped_value) : std::int16_t{0};
}

}  // namespace vanto::access
