// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace vanto::testing {

// Bounds waiting in two ways. A Deadline arms the process's one alarm, so a nested one replaces
// the outer; wait_for_child polls a single child up to wait_limit.
Deadline::Deadline(unsigned seconds) { (void)alarm(seconds); }
Deadline::~Deadline() { (void)alarm(0); }

std::optional<int> wait_for_child(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + wait_limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    // SIGKILL cannot be caught, so the blocking wait after it ends and leaves no zombie.
    if (std::chrono::steady_clock::now() > deadline) {
      (void)kill(child, SIGKILL);
      (void)waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

}  // namespace vanto::testing
