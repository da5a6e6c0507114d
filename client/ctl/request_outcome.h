// SPDX-License-Identifier: Apache-2.0
// Sending a request, and the one line that reports it: what was asked, the
// library's result and, for -1, the most likely reason.
#pragma once

#include <cstdint>
#include <string>

#include "library.h"
#include "request.h"

namespace vanto::ctl {

struct Outcome {
  std::int32_t sent_value;
  std::int32_t result;
  // errno right after the call; the library leaves it as the C library set it.
  int error_number;
};

Outcome send_request(const Library& library, const Request& request);

std::string outcome_line(const Library& library, const Request& request, const Outcome& outcome);

}  // namespace vanto::ctl
