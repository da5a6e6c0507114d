// SPDX-License-Identifier: Apache-2.0
// A failed comparison with the model stops the fuzzer with a message; libFuzzer
// then keeps the input that caused it.
#pragma once

namespace vanto::fuzzing {

[[noreturn]] void fail(const char* what);

inline void check(bool holds, const char* what) {
  if (!holds) {
    fail(what);
  }
}

}  // namespace vanto::fuzzing
