// The GPU node's original value, captured on first use so that a restore
// request can write it back.
#pragma once

#include <cstdint>

namespace vanto::tunables {

enum class CaptureOutcome {
  not_pending,  // captured before (or by another thread while this one waited)
  captured,     // this call read the node and stored its value
  failed,       // the node could not be opened or gave no text; still pending
};

// Performs the capture while it is pending. Concurrent first calls are
// serialised so that only one reads into stored_val; once the capture is done
// this is a single atomic load.
[[nodiscard]] CaptureOutcome capture_if_pending() noexcept;

[[nodiscard]] bool capture_pending() noexcept;

// The captured number; meaningful once capture_pending() is false.
[[nodiscard]] std::int32_t captured_gpu_value() noexcept;

}  // namespace vanto::tunables
