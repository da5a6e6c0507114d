// SPDX-License-Identifier: Apache-2.0
// The command line: vanto-node-check [--root DIR] [--json] | --help.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace vanto::node_check {

struct Arguments {
  std::string root = "/";  // where the nodes are looked for
  bool root_given = false;
  bool json = false;  // the report as one JSON document
  bool help = false;
};

struct ParsedArguments {
  std::optional<Arguments> arguments;  // nothing on a usage error
  std::string error;                   // the usage error, in words
};

// words: the command line after the program's name.
ParsedArguments parse_arguments(std::span<char* const> words);

// The help text, ending with a newline.
const char* usage_text();

}  // namespace vanto::node_check
