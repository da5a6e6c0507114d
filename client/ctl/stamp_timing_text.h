// SPDX-License-Identifier: Apache-2.0
// The stamp timing as --version states it, derived from the settings so that
// every number it gives is what the library's rule does at them.
#pragma once

#include <cstdint>
#include <string>

namespace vanto::ctl {

struct StampTiming {
  std::int32_t tick_us;
  std::int32_t period;     // ticks a second
  std::int32_t wrap_high;  // a stamp minted above this tick may carry over...
  std::int32_t wrap_low;   // ...to the next second's ticks below this one
  std::int32_t window;     // a stamp is fresh while its age in ticks is below this
};

// One line: the tick, the window, and which stamps of one second still pass
// in the next and until which tick. A stamp minted at tick t carries over when
// t > wrap_high, to a tick s < wrap_low with s + period - t < window; so it
// passes until tick t + window - period - 1, which is a tick only for
// t > period - window, and never past wrap_low - 1.
std::string stamp_timing_text(const StampTiming& timing);

}  // namespace vanto::ctl
