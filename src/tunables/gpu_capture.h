// SPDX-License-Identifier: Apache-2.0
// The GPU node's original value, captured on first use so that a restore
// request can write it back.
#pragma once

#include <cstdint>

#include "atomic_access.h"
#include "zel_vanto_secure.h"

namespace vanto::tunables {

enum class CaptureOutcome {
  not_pending,  // captured before, or by a call that got there first
  captured,     // this call read the node and stored its value
  failed,       // the node could not be opened or gave no number; still pending
  claimed,      // another call is capturing; this one goes on as if pending
  superseded,   // this call's claim was no longer its own when it came to store
                // what it read: it stored nothing, and goes on as if pending
};

[[nodiscard]] inline bool capture_pending() noexcept { return load_acquire(is_apply_first_time); }

// Claims the capture and performs it, or returns at once when another call
// holds a live claim (see capture_claim.h). Never waits for another call.
[[nodiscard]] CaptureOutcome claim_and_capture() noexcept;

// Performs the capture while it is pending. Inline so that, once the capture is
// done, every request pays a single acquire load for it, no call and no store.
[[nodiscard]] inline CaptureOutcome capture_if_pending() noexcept {
  if (!capture_pending()) [[likely]] {
    return CaptureOutcome::not_pending;
  }
  return claim_and_capture();
}

// The captured number; meaningful once capture_pending() is false.
[[nodiscard]] inline std::int32_t captured_gpu_value() noexcept { return load_relaxed(saved_val); }

}  // namespace vanto::tunables
