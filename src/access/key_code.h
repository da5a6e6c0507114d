// SPDX-License-Identifier: Apache-2.0
// key_code is exported and writable: a client thread may store into it while
// another checks a stamp. The library's own loads and stores are atomic so that
// both are race free; relaxed order is enough for a lone 16-bit value.
#pragma once

#include <cstdint>

#include "atomic_access.h"
#include "zel_vanto_secure.h"

namespace vanto::access {

[[nodiscard]] inline std::uint16_t current_key_code() noexcept { return load_relaxed(key_code); }

}  // namespace vanto::access
