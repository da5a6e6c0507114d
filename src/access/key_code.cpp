// SPDX-License-Identifier: Apache-2.0
// The access constant as the library holds it, and the two calls that store it.
#include "access/key_code.h"

#include "access/stamp_timing.h"

namespace {

void store_access_constant() noexcept {
  vanto::store_relaxed(key_code, vanto::access::access_constant);
}

}  // namespace

extern "C" {

constinit std::uint16_t key_code = vanto::access::access_constant;

void initLibrary() noexcept { store_access_constant(); }

void create_key_code() noexcept { store_access_constant(); }

}  // extern "C"
