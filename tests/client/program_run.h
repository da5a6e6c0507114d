// SPDX-License-Identifier: Apache-2.0
// Running a program to completion with its output collected, for tests that
// drive a command-line tool.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vanto::testing {

struct ProgramRun {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The words the programs run under: the build's emulator (none on a native
// build), or the one VANTO_TEST_EMULATOR names in the environment, as the
// device VM sets it empty to run a cross build's programs directly.
std::vector<std::string> program_emulator_words();

// Runs program with args (argv[0] is program itself), its standard input
// empty, and waits for it. With stdout_file, the program's standard output
// goes there instead of into out.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& stdout_file = {});

// Where a run's standard output and standard error go: -1 collects the stream
// into the run's out or err; any other descriptor is handed to the program as
// it stands, flags and all, and the caller reads it. Standard input comes from
// in, or from /dev/null for -1.
struct OutputDescriptors {
  int out = -1;
  int err = -1;
  int in = -1;
};

ProgramRun run_program_onto(const std::string& program, const std::vector<std::string>& args,
                            OutputDescriptors descriptors);

// An unlinked temporary file that collects one output stream of a child.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  OutputCapture(OutputCapture&&) = delete;
  OutputCapture& operator=(OutputCapture&&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  // All the stream has held so far.
  [[nodiscard]] std::string text() const;

 private:
  int fd_ = -1;
};

// A program started as run_program_onto starts it, left running: its output
// read while it runs, then waited for. One never waited for is killed.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 OutputDescriptors descriptors = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  RunningProgram(RunningProgram&&) = delete;
  RunningProgram& operator=(RunningProgram&&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] std::string out() const { return out_.text(); }
  [[nodiscard]] std::string err() const { return err_.text(); }
  ProgramRun wait();
  // As wait(), but a program still running after limit is killed (its exit
  // status then -1), so that a run that never ends fails its test.
  ProgramRun wait_within(std::chrono::milliseconds limit);

 private:
  [[nodiscard]] ProgramRun ended_run(int status) const;
  // The wait status, once the program has ended; nothing when it cannot be
  // waited for.
  std::optional<int> reap() noexcept;

  std::string program_;
  OutputCapture out_;
  OutputCapture err_;
  pid_t pid_ = -1;
};

// A copy of a program and the library it loads (with the project's libraries
// beside it, which the program may link), laid out relative to each other as
// in the build tree, in a fresh directory that anyone can read: a run
// as another user reaches it even where the build tree lies below a directory
// of mode 0700. Removed with all it holds afterwards.
class ReachableCopy {
 public:
  ReachableCopy(const std::filesystem::path& program, const std::filesystem::path& library);
  ~ReachableCopy();
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;
  ReachableCopy(ReachableCopy&&) = delete;
  ReachableCopy& operator=(ReachableCopy&&) = delete;

  [[nodiscard]] const std::filesystem::path& program() const { return program_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path program_;
};

}  // namespace vanto::testing
