// SPDX-License-Identifier: Apache-2.0
// vanto-boostd's options, read by the C library's getopt_long: the service
// builds in the platform tree, where the C library is its one option parser.
#pragma once

#include <span>
#include <string>

#include "boost_service.h"

namespace vanto::boostd {

struct CommandLine {
  std::string root;
  std::string socket_path;
  std::string state_directory;
  std::string library_file;
  ServiceOptions service;
};

// What a run is asked for: to serve, or only to print its help or version.
enum class CommandLineAction { serve, help, version };

struct ParsedCommandLine {
  CommandLineAction action = CommandLineAction::serve;
  CommandLine line;
  // Why the words are refused; empty when they are not.
  std::string error;
};

// Reads the words after the program's name; library_file is what --library
// leaves in place.
ParsedCommandLine parse_command_line(std::span<char* const> words, const std::string& library_file);

// The text of --help.
std::string help_text(const std::string& library_file);

}  // namespace vanto::boostd
