// SPDX-License-Identifier: Apache-2.0
// Child processes and waits that end in time: a hang ends the process that
// hangs instead of stalling the suite, and a child still running after the
// limit is killed.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::testing {

// Emulated arm64 runs take several times as long.
inline constexpr unsigned deadline_seconds = 60;
inline constexpr std::chrono::milliseconds wait_limit{5'000};

// Ends the process after `seconds` by the default action of SIGALRM. Fork
// does not pass an alarm on, so each child sets its own.
class Deadline {
 public:
  explicit Deadline(unsigned seconds = deadline_seconds);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  Deadline(Deadline&&) = delete;
  Deadline& operator=(Deadline&&) = delete;
};

// Runs the child's code in a new process, which then ends: it never returns
// into the caller. The child's own alarm ends it if it hangs.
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

// The argument vector of an exec of words: pointers into them, then a null
// pointer. It is good while words lives unchanged.
[[nodiscard]] std::vector<char*> exec_arguments(std::vector<std::string>& words);

// The words a program of this build is run under: the emulator of a cross
// build, built_in, as CMake gives it with its words joined by "|"
// ("qemu-aarch64|-cpu|max"), or the one the environment's VANTO_TEST_EMULATOR
// names (empty for none: the device VM runs the programs as they are).
[[nodiscard]] std::vector<std::string> emulator_words(std::string_view built_in);

}  // namespace vanto::testing
