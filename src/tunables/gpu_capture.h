// SPDX-License-Identifier: Apache-2.0
// The GPU node's original value, captured on first use so that a restore
// request can write it back.
#pragma once

#include <cstdint>

#include "atomic_access.h"
#include "zel_vanto_secure.h"

namespace vanto::tunables {

enum class CaptureOutcome {
  not_pending,  // captured before (or by another thread while this one waited)
  captured,     // this call read the node and stored its value
  failed,       // the node could not be opened or gave no text; still pending
};

[[nodiscard]] inline bool capture_pending() noexcept { return load_acquire(is_apply_first_time); }

// Takes the capture lock and performs the capture unless another thread did
// while this one waited.
[[nodiscard]] CaptureOutcome capture_under_lock() noexcept;

// Performs the capture while it is pending. Concurrent first calls are
// serialised so that only one reads into stored_val. Inline so that, once the
// capture is done, every request pays a single acquire load for it and no call.
[[nodiscard]] inline CaptureOutcome capture_if_pending() noexcept {
  if (!capture_pending()) [[likely]] {
    return CaptureOutcome::not_pending;
  }
  return capture_under_lock();
}

// The captured number; meaningful once capture_pending() is false.
[[nodiscard]] inline std::int32_t captured_gpu_value() noexcept { return load_relaxed(saved_val); }

}  // namespace vanto::tunables
