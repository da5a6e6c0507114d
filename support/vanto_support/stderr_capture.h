// SPDX-License-Identifier: Apache-2.0
// What the process writes to stderr, where the host's log library prints, so
// that a test can compare the library's log lines.
#pragma once

#include <string>

namespace vanto::testing {

// Collects what the process writes to stderr while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  StderrCapture(StderrCapture&&) = delete;
  StderrCapture& operator=(StderrCapture&&) = delete;

  // Stops capturing and returns everything written so far.
  std::string finish();

 private:
  int saved_fd_ = -1;
  int capture_fd_ = -1;
  std::string text_;
};

}  // namespace vanto::testing
