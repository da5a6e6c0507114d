// SPDX-License-Identifier: Apache-2.0
#include "tunables/gpu_capture.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "zel_vanto_secure.h"

extern "C" {

constinit bool is_apply_first_time = true;
constinit char stored_val[ZEL_VANTO_SECURE_STORED_VAL_SIZE] = {};
constinit std::int32_t saved_val = 0;

}  // extern "C"

namespace vanto::tunables {
namespace {

// Held only while the capture is pending; a plain pthread mutex needs no
// constructor and cannot throw.
constinit pthread_mutex_t capture_lock = PTHREAD_MUTEX_INITIALIZER;

class CaptureLockGuard {
 public:
  CaptureLockGuard() noexcept { (void)pthread_mutex_lock(&capture_lock); }
  ~CaptureLockGuard() { (void)pthread_mutex_unlock(&capture_lock); }
  CaptureLockGuard(const CaptureLockGuard&) = delete;
  CaptureLockGuard& operator=(const CaptureLockGuard&) = delete;
  CaptureLockGuard(CaptureLockGuard&&) = delete;
  CaptureLockGuard& operator=(CaptureLockGuard&&) = delete;
};

// Reads the GPU node's text into stored_val and its number into saved_val.
// Runs under capture_lock.
bool read_original_gpu_value() noexcept {
  const char* const path = gpu_boost_path;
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
  stored_val[sizeof stored_val - 1] = '\0';
  (void)close(fd);
  // An empty read captured nothing; the capture stays pending.
  if (count <= 0) {
    return false;
  }
  // atoi, as the kernel node holds a plain decimal, possibly with a newline.
  const std::int32_t value = std::atoi(stored_val);  // NOLINT(cert-err34-c)
  store_relaxed(saved_val, value);
  // Release: a thread that sees the capture done also sees saved_val.
  store_release(is_apply_first_time, false);
  return true;
}

}  // namespace

CaptureOutcome capture_under_lock() noexcept {
  const CaptureLockGuard lock;
  if (!capture_pending()) {
    return CaptureOutcome::not_pending;
  }
  return read_original_gpu_value() ? CaptureOutcome::captured : CaptureOutcome::failed;
}

}  // namespace vanto::tunables
