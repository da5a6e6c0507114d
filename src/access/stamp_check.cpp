// Stamp check: a stamp is the tick count of the wall clock's current second at
// the time it was minted, XOR-ed with key_code.
#include "access/stamp_check.h"

#include <sys/time.h>

#include "access/key_code.h"
#include "access/stamp_timing.h"

namespace vanto::access {

bool stamp_is_fresh(std::int32_t stamped_value) noexcept {
  timeval now{};
  // A failed read leaves the zeroed time, which is as good a tick as any.
  (void)gettimeofday(&now, nullptr);

  // Only the tick count modulo 2^16 matters from here on: the comparisons read
  // it as a signed 16-bit number and the age is taken modulo 2^16. Working in
  // 16 bits keeps every step defined whatever the clock returns.
  auto ticks = static_cast<std::uint16_t>(now.tv_usec / stamp_tick_us);
  const auto minted = static_cast<std::uint16_t>(
      (static_cast<std::uint32_t>(stamped_value) >> 16U) ^ current_key_code());

  // A stamp minted in the last ticks of the previous second still passes in
  // the first ticks of this one. A minted count of 0x8000 or more reads as
  // negative here and never takes this branch.
  if (static_cast<std::int16_t>(ticks) < stamp_wrap_low &&
      static_cast<std::int16_t>(minted) > stamp_wrap_high) {
    ticks = static_cast<std::uint16_t>(ticks + stamp_period);
  }

  const auto age = static_cast<std::uint16_t>(ticks - minted);
  return age < stamp_window;
}

}  // namespace vanto::access

extern "C" {

std::int16_t get_tid(std::int32_t stamped_value) noexcept {
  return vanto::access::checked_payload(stamped_value, false);
}

std::int16_t extract_value(std::int32_t stamped_value, bool skip_check) noexcept {
  return vanto::access::checked_payload(stamped_value, skip_check);
}

}  // extern "C"
