// SPDX-License-Identifier: Apache-2.0
// The two exported stamp checks; the rule itself is in stamp_check.h.
#include "access/stamp_check.h"

#include "zel_vanto_secure.h"

extern "C" {

std::int16_t get_tid(std::int32_t stamped_value) noexcept {
  return vanto::access::checked_payload(stamped_value, false);
}

std::int16_t extract_value(std::int32_t stamped_value, bool skip_check) noexcept {
  return vanto::access::checked_payload(stamped_value, skip_check);
}

}  // extern "C"
