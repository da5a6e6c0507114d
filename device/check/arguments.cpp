// SPDX-License-Identifier: Apache-2.0
#include "arguments.h"

#include <string_view>

#include "escaped_text.h"

namespace vanto::node_check {

// Turns the command line into settings in one pass from left to right. The first word that cannot
// be taken ends the pass: the result then holds no settings, and the error says why. On success
// the error is empty. --help does not end the pass, so a bad word after it is still a usage error.
// Words quoted in an error go through shown_word, so that control characters are escaped.
ParsedArguments parse_arguments(std::span<char* const> words) {
  constexpr std::string_view root_option = "--root";
  Arguments arguments;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (word == "--help" || word == "-h") {
      arguments.help = true;
      continue;
    }
    if (word == "--json") {
      arguments.json = true;
      continue;
    }
    std::string_view root;
    if (word == root_option) {
      if (at + 1 == words.size()) {
        return {std::nullopt, "--root needs a directory"};
      }
      // The next word is the value whatever it looks like: "--root --json" looks under a directory
      // named --json. Advancing at keeps the loop from reading it again as an option.
      root = words[++at];
    } else if (word.starts_with("--root=")) {
      // The added 1 skips the equals sign: "--root=/tmp" is cut at 7 and leaves "/tmp".
      root = word.substr(root_option.size() + 1);
    } else if (word.starts_with("-")) {
      return {std::nullopt, "unknown option " + shown_word(word)};
    } else {
      return {std::nullopt, "unexpected argument " + shown_word(word)};
    }
    // The flag is needed because root starts as "/", which could also have been given.
    if (arguments.root_given) {
      return {std::nullopt, "--root given twice"};
    }
    if (root.empty()) {
      return {std::nullopt, "--root needs a directory"};
    }
    arguments.root = root;
    arguments.root_given = true;
  }
  return {arguments, {}};
}

const char* usage_text() {
  return "Usage: vanto-node-check [--root DIR] [--json]\n"
         "\n"
         "Shows, for every node of zel-vanto-secure, whether it is ready for the\n"
         "library (it opens for writing, and the GPU node reads as a number the\n"
         "capture takes), and whether it differs from the device kit: its real\n"
         "path, owner, mode and SELinux label against the kit's. It writes nothing,\n"
         "and opens a node for writing only where access() allows it, so it may run\n"
         "in any domain. Then it shows the process's user and SELinux domain,\n"
         "whether a fresh stamp passes the library, and a summary. It is the check\n"
         "of vanto-ctl check, built with the library alone.\n"
         "\n"
         "  --root DIR  look for the nodes under DIR, a sandbox device, instead of /\n"
         "  --json      the report as one JSON document\n"
         "  -h, --help  show this help\n"
         "\n"
         "Exit status: 0 when every node is ready and the stamp passes, 1 when not,\n"
         "2 on a usage error.\n";
}

}  // namespace vanto::node_check
