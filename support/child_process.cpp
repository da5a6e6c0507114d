// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace vanto::testing {

// Bounds how long a test process and its children may run, and prepares the words of an exec. A
// Deadline sets the process's one alarm, so a second Deadline replaces the first and either
// destructor cancels it. Waiting for a child polls, which leaves room to kill it. The emulator's
// words come first in a command, and the argument vector then points into them.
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

std::vector<std::string> emulator_words(std::string_view built_in) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts a program
  const char* const chosen = std::getenv("VANTO_TEST_EMULATOR");
  const std::string_view setting = chosen != nullptr ? std::string_view(chosen) : built_in;
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < setting.size()) {
    const std::size_t end = std::min(setting.find('|', start), setting.size());
    words.emplace_back(setting.substr(start, end - start));
    // Skips the separator: for "a|b", end is 1 and start becomes 2. At the last word end is the
    // size, so start passes it and the loop ends.
    start = end + 1;
  }
  return words;
}

}  // namespace vanto::testing
