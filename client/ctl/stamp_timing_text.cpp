// SPDX-License-Identifier: Apache-2.0
#include "stamp_timing_text.h"

#include <algorithm>

namespace vanto::ctl {
namespace {

std::string ticks(std::int32_t count) {
  return std::to_string(count) + (count == 1 ? " tick" : " ticks");
}

std::string carry_over_text(const StampTiming& timing) {
  // The last tick of the next second is t - subtracted for a stamp minted at
  // tick t; it is a tick (0 or more) only above subtracted - 1.
  const std::int32_t subtracted = timing.period - timing.window + 1;
  const std::int32_t carried_above = std::max(timing.wrap_high, subtracted - 1);
  if (carried_above >= timing.period - 1) {
    return ", and none passes in the next second";
  }
  std::string text = ", and one minted at tick t above " + std::to_string(carried_above) +
                     " passes in the next second until tick t - " + std::to_string(subtracted);
  // The latest tick any of them reaches, minted at the second's last tick.
  if (timing.period - 1 - subtracted > timing.wrap_low - 1) {
    text += ", and never past tick " + std::to_string(timing.wrap_low - 1);
  }
  return text;
}

}  // namespace

std::string stamp_timing_text(const StampTiming& timing) {
  return "stamps: a tick is " + std::to_string(timing.tick_us) + " us (" +
         std::to_string(timing.period) + " ticks a second); a stamp is fresh for " +
         ticks(timing.window) + carry_over_text(timing);
}

}  // namespace vanto::ctl
