// SPDX-License-Identifier: Apache-2.0
// Texts that name the CPUs a request may name, made from the CPU count so
// that none restates it: "0 to 7", "0-7".
#pragma once

#include <string>

#include "vanto_rules/cpu_numbers.h"

namespace vanto::ctl {

// The first CPU number, between, the last one.
inline std::string cpu_range_text(const char* between) {
  // Appended piece by piece: g++ 12 at -O3 warns falsely on "0" + text.
  std::string text = "0";
  text += between;
  text += std::to_string(rules::last_cpu_number);
  return text;
}

}  // namespace vanto::ctl
