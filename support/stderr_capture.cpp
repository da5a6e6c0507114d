// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <stdexcept>

namespace vanto::testing {

// Points descriptor 2 at an unlinked temporary file, then puts the original back and reads the
// file into text_. A saved_fd_ of 0 or more marks a capture in progress, so the destructor's
// finish() does nothing after an explicit one.
StderrCapture::StderrCapture() {
  (void)std::fflush(stderr);
  char name[] = "/tmp/vanto-stderr-XXXXXX";
  capture_fd_ = mkstemp(name);
  if (capture_fd_ < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  unlink(name);
  saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  dup2(capture_fd_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() { finish(); }

std::string StderrCapture::finish() {
  if (saved_fd_ < 0) {
    return text_;
  }
  (void)std::fflush(stderr);
  dup2(saved_fd_, STDERR_FILENO);
  close(saved_fd_);
  saved_fd_ = -1;
  // Duplicated descriptors share one file offset, which the captured writes left at the end of the
  // file.
  lseek(capture_fd_, 0, SEEK_SET);
  char buffer[4096];
  ssize_t count = 0;
  while ((count = ::read(capture_fd_, buffer, sizeof buffer)) > 0) {
    text_.append(buffer, static_cast<std::size_t>(count));
  }
  close(capture_fd_);
  capture_fd_ = -1;
  return text_;
}

}  // namespace vanto::testing
