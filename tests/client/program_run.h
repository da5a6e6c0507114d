// SPDX-License-Identifier: Apache-2.0
// Running a program to completion with its output collected, for tests that
// drive a command-line tool.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vanto::testing {

struct ProgramRun {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The emulator the programs run under, its words joined by "|": the build's
// (empty on a native build), or VANTO_TEST_EMULATOR from the environment when
// set, as the device VM sets it empty to run a cross build's programs
// directly.
std::string program_emulator();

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

// A copy of a program and the library it loads, laid out relative to each
// other as in the build tree, in a fresh directory that anyone can read: a run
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
