// SPDX-License-Identifier: Apache-2.0
// Texts that name the CPUs a request may name, made from the CPU count so
// that none restates it: "0 to 7", "0-7".
#pragma once

#include <string>

#include "vanto_rules/cpu_numbers.h"

namespace vanto::ctl {

// The first CPU number, between, the last one.
inline std::string cpu_range_text(const char* between) {
  return "0" + std::string(between) + std::to_string(rules::last_cpu_number);
}

}  // namespace vanto::ctl
