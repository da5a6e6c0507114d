// SPDX-License-Identifier: Apache-2.0
// vanto-boostd logs through the platform log (stderr on a Linux host).
#pragma once

#include <android/log.h>

#include <cstring>

namespace vanto::boostd {

inline constexpr const char* log_tag = "vanto-boostd";

// The service runs on one thread, so strerror's shared buffer is its own.
inline const char* error_text(int error_number) {
  return std::strerror(error_number);  // NOLINT(concurrency-mt-unsafe): one thread
}

}  // namespace vanto::boostd
