// key_code is exported and writable: a client thread may store into it while
// another checks a stamp. The library's own loads and stores are atomic so that
// both are race free; relaxed order is enough for a lone 16-bit value.
#pragma once

#include <atomic>
#include <cstdint>

#include "zel_vanto_secure.h"

namespace vanto::access {

static_assert(std::atomic_ref<std::uint16_t>::required_alignment == alignof(std::uint16_t) &&
                  std::atomic_ref<std::uint16_t>::is_always_lock_free,
              "key_code is declared with its natural alignment in the public header");

[[nodiscard]] inline std::uint16_t current_key_code() noexcept {
  return std::atomic_ref<std::uint16_t>(key_code).load(std::memory_order_relaxed);
}

}  // namespace vanto::access
