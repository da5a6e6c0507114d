// SPDX-License-Identifier: Apache-2.0
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;  // NOLINT: the process environment, handed on to the child

namespace vanto::testing {
namespace {

// An unlinked temporary file that collects one output stream of the child.
class Capture {
 public:
  Capture() {
    std::string name = (std::filesystem::temp_directory_path() / "vanto-run-XXXXXX").string();
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
      throw std::runtime_error("mkstemp failed");
    }
    unlink(name.c_str());
  }
  ~Capture() { close(fd_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  Capture(Capture&&) = delete;
  Capture& operator=(Capture&&) = delete;

  [[nodiscard]] int fd() const { return fd_; }

  [[nodiscard]] std::string text() const {
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    off_t offset = 0;
    while ((count = pread(fd_, buffer, sizeof buffer, offset)) > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
      offset += count;
    }
    return text;
  }

 private:
  int fd_ = -1;
};

// The emulator a cross build runs its programs under ("qemu-aarch64|-cpu|max"),
// or nothing on a native build.
std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
  const std::string emulator = program_emulator();
  std::size_t start = 0;
  while (start < emulator.size()) {
    const std::size_t end = std::min(emulator.find('|', start), emulator.size());
    words.push_back(emulator.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

std::string program_emulator() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts a program
  if (const char* const chosen = std::getenv("VANTO_TEST_EMULATOR")) {
    return chosen;
  }
  // Through a pointer: on a native build the setting is "", which as an
  // initialiser of the string reads as a redundant one.
  const char* const setting = VANTO_TEST_EMULATOR;
  return setting;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& stdout_file) {
  if (stdout_file.empty()) {
    return run_program_onto(program, args, {});
  }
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
  std::vector<std::string> words = emulator_words();
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  const Capture out;
  const Capture err;
  // Without a given input the program reads an empty pipe, whose end it sees
  // at once: no test waits on a terminal, and none opens a device (which a
  // test domain on the device kernel may not).
  std::array<int, 2> empty_input{-1, -1};
  if (descriptors.in < 0 && pipe2(empty_input.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make the input of " + program);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, descriptors.in >= 0 ? descriptors.in : empty_input[0],
                                   STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, descriptors.out >= 0 ? descriptors.out : out.fd(),
                                   STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, descriptors.err >= 0 ? descriptors.err : err.fd(),
                                   STDERR_FILENO);
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, words.front().c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  for (const int fd : empty_input) {
    if (fd >= 0) {
      close(fd);
    }
  }
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + program);
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("cannot wait for " + program);
    }
  }
  ProgramRun run;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = out.text();
  run.err = err.text();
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
  fs::copy_file(library, library_dir / library.filename());
  for (fs::path dir = program_dir; dir != root_.parent_path(); dir = dir.parent_path()) {
    fs::permissions(dir, fs::perms(0755));
  }
  fs::permissions(library_dir, fs::perms(0755));
}

ReachableCopy::~ReachableCopy() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace vanto::testing
