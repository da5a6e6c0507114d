// SPDX-License-Identifier: Apache-2.0
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "vanto_support/child_process.h"

// Runs a program as a child process and hands back its exit status with what it wrote. The run
// functions build a RunningProgram, whose constructor spawns the child and whose waiting methods
// reap it and then read the captured output. A stream the caller does not redirect goes to a
// nameless temporary file, so the child never blocks on a full pipe. The process id is the shared
// state: it is -1 once the child is reaped. Apart from this, ReachableCopy lays out a program and
// its libraries in a temporary tree that other users can enter.
extern char** environ;  // NOLINT: the process environment, handed on to the child

namespace vanto::testing {

OutputCapture::OutputCapture() {
  std::string name = (std::filesystem::temp_directory_path() / "vanto-run-XXXXXX").string();
  fd_ = mkstemp(name.data());
  if (fd_ < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  // The open descriptor keeps the file alive without its name, so nothing is left behind even if
  // the test dies.
  unlink(name.c_str());
}

OutputCapture::~OutputCapture() { close(fd_); }

std::string OutputCapture::text() const {
  std::string text;
  char buffer[4096];
  ssize_t count = 0;
  off_t offset = 0;
  // pread leaves the file position alone; the child writes through a duplicate that shares it.
  while ((count = pread(fd_, buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
  return text;
}

std::vector<std::string> program_emulator_words() {
  // Through a pointer: on a native build the setting is "", which as an
  // initialiser of a string reads as a redundant one.
  const char* const setting = VANTO_TEST_EMULATOR;
  return emulator_words(setting);
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& stdout_file) {
  if (stdout_file.empty()) {
    return run_program_onto(program, args, {});
  }
  // The file must exist already and is not truncated. The run's out stays empty, as nothing
  // reaches the capture file.
  const int fd = open(stdout_file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("cannot open " + stdout_file);
  }
  ProgramRun run;
  try {
    run = run_program_onto(program, args, {.out = fd});
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  return run;
}

ProgramRun run_program_onto(const std::string& program, const std::vector<std::string>& args,
                            OutputDescriptors descriptors) {
  RunningProgram running(program, args, descriptors);
  return running.wait();
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               OutputDescriptors descriptors)
    : program_(program) {
  // With an emulator set, its words come first and the program becomes its argument; words.front()
  // is what gets spawned.
  std::vector<std::string> words = program_emulator_words();
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = exec_arguments(words);

  // Without a given input the program reads an empty pipe, whose end it sees
  // at once: no test waits on a terminal, and none opens a device (which a
  // test domain on the device kernel may not).
  std::array<int, 2> empty_input{-1, -1};
  if (descriptors.in < 0 && pipe2(empty_input.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make the input of " + program);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates made in the child lose close-on-exec, so a pipe opened with O_CLOEXEC still
  // reaches it as a standard stream.
  posix_spawn_file_actions_adddup2(&actions, descriptors.in >= 0 ? descriptors.in : empty_input[0],
                                   STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, descriptors.out >= 0 ? descriptors.out : out_.fd(),
                                   STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, descriptors.err >= 0 ? descriptors.err : err_.fd(),
                                   STDERR_FILENO);
  const int spawned =
      posix_spawnp(&pid_, words.front().c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child sees the end of its input only once the write end is closed here too. Done before
  // the check below, so a failed spawn leaks neither end.
  for (const int fd : empty_input) {
    if (fd >= 0) {
      close(fd);
    }
  }
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + program);
  }
}

RunningProgram::~RunningProgram() {
  // The check matters: kill with -1 would signal every process this one may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    (void)reap();
  }
}

std::optional<int> RunningProgram::reap() noexcept {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      return std::nullopt;
    }
  }
  // From here the destructor leaves the process alone. A second call would wait for any child, so
  // reap a program once.
  pid_ = -1;
  return status;
}

ProgramRun RunningProgram::wait() {
  const std::optional<int> reaped = reap();
  if (!reaped) {
    throw std::runtime_error("cannot wait for " + program_);
  }
  return ended_run(*reaped);
}

// Polls every 5 ms. At the limit the child is killed and reported with exit status -1, unless it
// ended by itself just before the signal.
ProgramRun RunningProgram::wait_within(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      pid_ = -1;
      return ended_run(status);
    }
    if (ended < 0 && errno != EINTR) {
      throw std::runtime_error("cannot wait for " + program_);
    }
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      return wait();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ProgramRun RunningProgram::ended_run(int status) const {
  ProgramRun run;
  // An exit with 3 gives 3; death by a signal gives -1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = out_.text();
  run.err = err_.text();
  return run;
}

ReachableCopy::ReachableCopy(const std::filesystem::path& program,
                             const std::filesystem::path& library) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "vanto-reachable-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  root_ = pattern;
  // For /b/tests/client/ctl and /b/src/lib.so this is ../../src. The program then goes to
  // up/up/bin under the root and the library to up/src, so the relative path between them holds
  // and stays inside the root.
  const fs::path to_library = library.parent_path().lexically_relative(program.parent_path());
  // As deep below the root as the library lies above the program.
  fs::path program_dir = root_;
  for (const fs::path& part : to_library) {
    if (part == "..") {
      program_dir /= "up";
    }
  }
  program_dir /= "bin";
  const fs::path library_dir = (program_dir / to_library).lexically_normal();
  fs::create_directories(program_dir);
  fs::create_directories(library_dir);
  program_ = program_dir / program.filename();
  fs::copy_file(program, program_);
  // The library, and the project's libraries beside it that the program links
  // (vanto-ctl links the boost service's client library).
  for (const fs::directory_entry& entry : fs::directory_iterator(library.parent_path())) {
    const std::string name = entry.path().filename().string();
    // Searching for ".so" anywhere also takes versioned names such as libzel-vanto-x.so.1.
    if (entry.is_regular_file() && name.starts_with("libzel-vanto-") &&
        name.find(".so") != std::string::npos) {
      fs::copy_file(entry.path(), library_dir / name);
    }
  }
  // Copies a library whose name the loop passed over; copy_file would throw on one already there.
  if (!fs::exists(library_dir / library.filename())) {
    fs::copy_file(library, library_dir / library.filename());
  }
  // mkdtemp makes the root with mode 0700, so each directory from the program's up to the root is
  // opened to other users.
  for (fs::path dir = program_dir; dir != root_.parent_path(); dir = dir.parent_path()) {
    fs::permissions(dir, fs::perms(0755));
  }
  fs::permissions(library_dir, fs::perms(0755));
}

ReachableCopy::~ReachableCopy() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace vanto::testing
