// SPDX-License-Identifier: Apache-2.0
// A GPU capture held open: a thread whose request is blocked inside the
// capture, in the open of a FIFO standing for the GPU node, until the FIFO
// gets a writer. A program that uses it links the open interposer
// (open_counter.cpp), which tells when the thread's open has begun. Also the
// means to run a child process that ends in time.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "support/node_sandbox.h"
#include "support/open_counter.h"
#include "support/requests.h"

namespace vanto::testing {

// Emulated arm64 runs take several times as long.
inline constexpr unsigned deadline_seconds = 60;
inline constexpr std::chrono::milliseconds wait_limit{5'000};

// A hang ends the process instead of stalling the suite: the default action of
// SIGALRM. Fork does not pass an alarm on, so each child sets its own.
class Deadline {
 public:
  explicit Deadline(unsigned seconds = deadline_seconds);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  Deadline(Deadline&&) = delete;
  Deadline& operator=(Deadline&&) = delete;
};

class BlockedCapture {
 public:
  // Points the sandbox's GPU node at a new FIFO and starts a thread whose
  // request (code 23, which writes nothing) blocks in the capture's open of it.
  explicit BlockedCapture(NodeSandbox& sandbox);
  // Finishes with a newline if finish() was not called: the thread must never
  // be left blocked or joinable.
  ~BlockedCapture();
  BlockedCapture(const BlockedCapture&) = delete;
  BlockedCapture& operator=(const BlockedCapture&) = delete;
  BlockedCapture(BlockedCapture&&) = delete;
  BlockedCapture& operator=(BlockedCapture&&) = delete;

  // Whether the thread's open began within the wait limit.
  [[nodiscard]] bool started() const { return started_; }
  // Writes text into the FIFO, so that the capture reads it, and joins the
  // thread; false when the text could not be written.
  bool finish(const std::string& text);
  // The thread's request's result, once finished.
  [[nodiscard]] std::int32_t result() const { return result_.load(); }

 private:
  std::string fifo_;
  OpenRecorder opens_;
  std::atomic<std::int32_t> result_{0};
  std::thread thread_;  // after what it uses
  bool started_;
};

// Runs the child's code in a new process, which then ends: it never returns
// into the test. The child's own alarm ends it if it hangs.
template <typename Body>
pid_t fork_child(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    const Deadline deadline;
    body();
    _exit(0);
  }
  return child;
}

// The child's wait status, or nothing when it is still running after the
// limit (it is then killed).
std::optional<int> wait_for_child(pid_t child);

}  // namespace vanto::testing
