// SPDX-License-Identifier: Apache-2.0
#include "tunables/gpu_capture.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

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

// Reads the GPU node's text into stored_val and its number into saved_val.
// Runs under the claim.
bool read_original_gpu_value() noexcept {
  // Loaded atomically: a client thread may point the node elsewhere meanwhile.
  const char* const path = load_relaxed(gpu_boost_path);
  if (path == nullptr) {
    return false;
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // Cleared first so that the text ends right after the bytes read: a shorter
  // text read after a re-arm must not keep the tail of an earlier one.
  std::memset(stored_val, 0, sizeof stored_val);
  const ssize_t count = read(fd, stored_val, sizeof stored_val);
  // Decided before the last byte is zeroed: whether a number that runs up to
  // it was cut shows only in that byte.
  std::int32_t value = 0;
  const bool number =
      count > 0 && rules::captured_number({stored_val, static_cast<std::size_t>(count)}, value);
  stored_val[sizeof stored_val - 1] = '\0';
  (void)close(fd);
  // An empty read captured nothing, and a text with no number (or a cut one)
  // gives none: the capture stays pending.
  if (!number) {
    return false;
  }
  store_relaxed(saved_val, value);
  // Release: a thread that sees the capture done also sees saved_val.
  store_release(is_apply_first_time, false);
  return true;
}

}  // namespace

CaptureOutcome claim_and_capture() noexcept {
  if (!take_capture_claim()) {
    return CaptureOutcome::claimed;
  }
  // Another call may have captured between this one's check and its claim.
  CaptureOutcome outcome = CaptureOutcome::not_pending;
  if (capture_pending()) {
    outcome = read_original_gpu_value() ? CaptureOutcome::captured : CaptureOutcome::failed;
  }
  // Released after every attempt, so that a failed one is retried and a client
  // that re-arms the capture gets a new one.
  release_capture_claim();
  return outcome;
}

}  // namespace vanto::tunables
