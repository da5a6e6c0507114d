// SPDX-License-Identifier: Apache-2.0
#include "harness/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace vanto::fuzzing {

void fail(const char* what) {
  (void)std::fprintf(stderr, "model mismatch: %s\n", what);
  // Returning from here would be undefined behaviour, since the header declares fail as
  // [[noreturn]].
  std::abort();
}

}  // namespace vanto::fuzzing
