// SPDX-License-Identifier: Apache-2.0
#include "tunables/gpu_capture.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

#include "tunables/capture_claim.h"
#include "vanto_rules/gpu_text.h"
#include "zel_vanto_secure.h"

extern "C" {

constinit bool is_apply_first_time = true;
constinit char stored_val[ZEL_VANTO_SECURE_STORED_VAL_SIZE] = {};
constinit std::int32_t saved_val = 0;

}  // extern "C"

namespace vanto::tunables {
namespace {

// Reads the GPU node's text and number, and stores them into stored_val and
// saved_val while the claim is still this call's own.
CaptureOutcome capture_under(const CaptureClaim& claim) noexcept {
  // Loaded atomically: a client thread may point the node elsewhere meanwhile.
  const char* const path = load_relaxed(gpu_boost_path);
  if (path == nullptr) {
    return CaptureOutcome::failed;
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return CaptureOutcome::failed;
  }
  // Read into a buffer of the call's own, zeros first, so that the text ends
  // right after the bytes read: a shorter text read after a re-arm must not
  // keep the tail of an earlier one, and stored_val is not touched before the
  // claim is checked.
  std::array<char, sizeof stored_val> text{};
  const ssize_t count = read(fd, text.data(), text.size());
  // Decided before the last byte is zeroed: whether a number that runs up to
  // it was cut shows only in that byte.
  std::int32_t value = 0;
  const bool number =
      count > 0 && rules::captured_number({text.data(), static_cast<std::size_t>(count)}, value);
  text.back() = '\0';
  (void)close(fd);
  {
    const ClaimedStore store(claim);
    if (!store.held()) {
      return CaptureOutcome::superseded;
    }
    std::memcpy(stored_val, text.data(), text.size());
    if (number) {
      store_relaxed(saved_val, value);
    }
  }
  // An empty read captured nothing, and a text with no number (or a cut one)
  // gives none: the capture stays pending.
  if (!number) {
    return CaptureOutcome::failed;
  }
  // Release: a thread that sees the capture done also sees saved_val. Stored
  // with signals open again: a handler that forks here leaves a child whose
  // calls capture afresh, before this store repeats what theirs did.
  store_release(is_apply_first_time, false);
  return CaptureOutcome::captured;
}

}  // namespace

CaptureOutcome claim_and_capture() noexcept {
  // Released when it goes, after every attempt, so that a failed one is
  // retried and a client that re-arms the capture gets a new one.
  const CaptureClaim claim;
  if (!claim.taken()) {
    return CaptureOutcome::claimed;
  }
  // Another call may have captured between this one's check and its claim.
  if (!capture_pending()) {
    return CaptureOutcome::not_pending;
  }
  return capture_under(claim);
}

}  // namespace vanto::tunables
