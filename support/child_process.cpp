// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace vanto::testing {

Deadline::Deadline(unsigned seconds) { (void)alarm(seconds); }
Deadline::~Deadline() { (void)alarm(0); }

std::optional<int> wait_for_child(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + wait_limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      (void)kill(child, SIGKILL);
      (void)waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

std::vector<char*> exec_arguments(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return argv;
}

}  // namespace vanto::testing
