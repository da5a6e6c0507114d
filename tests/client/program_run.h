// SPDX-License-Identifier: Apache-2.0
// Running a program to completion with its output collected, for tests that
// drive a command-line tool.
#pragma once

#include <string>
#include <vector>

namespace vanto::testing {

struct ProgramRun {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs program with args (argv[0] is program itself) and waits for it. With
// stdout_file, the program's standard output goes there instead of into out.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& stdout_file = {});

// Where a run's standard output and standard error go: -1 collects the stream
// into the run's out or err; any other descriptor is handed to the program as
// it stands, flags and all, and the caller reads it.
struct OutputDescriptors {
  int out = -1;
  int err = -1;
};

ProgramRun run_program_onto(const std::string& program, const std::vector<std::string>& args,
                            OutputDescriptors descriptors);

}  // namespace vanto::testing
