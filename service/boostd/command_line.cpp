// SPDX-License-Identifier: Apache-2.0
#include "command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace vanto::boostd {
namespace {

// Turns the service's command line into a ParsedCommandLine with getopt_long and builds the text
// of --help. parse_command_line() starts from the defaults, lets each option overwrite its field,
// and stops at the first one it refuses, with the reason in error. Numbers go through
// read_number(), which checks their range. The options table ties each long name to an Option
// value, so a new option needs an enumerator, a table row, a case in the switch and a line in
// help_text().
enum Option : int {
  // Above any character code, so that no option can be taken for the ':' or '?' that getopt_long
  // returns for a bad word.
  root = 1000,
  socket,
  state_dir,
  library,
  max_clients,
  max_requests,
  max_duration_ms,
  allow_uid,
  allow_gid,
  help,
  version,
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays): getopt_long's own form
constexpr struct option options[] = {
    {"root", required_argument, nullptr, Option::root},
    {"socket", required_argument, nullptr, Option::socket},
    {"state-dir", required_argument, nullptr, Option::state_dir},
    {"library", required_argument, nullptr, Option::library},
    {"max-clients", required_argument, nullptr, Option::max_clients},
    {"max-requests", required_argument, nullptr, Option::max_requests},
    {"max-duration-ms", required_argument, nullptr, Option::max_duration_ms},
    {"allow-uid", required_argument, nullptr, Option::allow_uid},
    {"allow-gid", required_argument, nullptr, Option::allow_gid},
    {"help", no_argument, nullptr, Option::help},
    {"version", no_argument, nullptr, Option::version},
    {nullptr, 0, nullptr, 0},
};

// A decimal number from lowest to highest, the whole word; nothing otherwise.
template <typename Number>
bool read_number(std::string_view word, Number lowest, Number highest, Number& number) {
  // Read into a local first, so that number keeps its old value when the word is refused.
  Number read{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), read);
  // For the unsigned types used here from_chars takes no sign and no leading space, and reports
  // overflow and an empty word as errors. "12x" stops at the x, short of the end, and is refused
  // too.
  if (error != std::errc{} || end != word.data() + word.size() || read < lowest || read > highest) {
    return false;
  }
  number = read;
  return true;
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<char* const> words,
                                     const std::string& library_file) {
  ParsedCommandLine parsed;
  parsed.line.library_file = library_file;
  // getopt_long reads argv with the program's name first, and keeps its place
  // in globals: start it over, and keep its own messages out.
  std::vector<char*> argv{const_cast<char*>("vanto-boostd")};  // NOLINT: getopt's argv is not const
  argv.insert(argv.end(), words.begin(), words.end());
  argv.push_back(nullptr);
  optind = 0;
  opterr = 0;
  // The closing null pointer is not counted: two words make four entries and an argc of 3.
  const int argc = static_cast<int>(argv.size() - 1);
  CommandLine& line = parsed.line;
  for (;;) {
    // Stays -1 when no long option was matched. In the option string, '+' stops at the first word
    // that is not an option, and ':' makes a missing value return ':' instead of '?'.
    int at = -1;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before the service starts
    const int option = getopt_long(argc, argv.data(), "+:", &options[0], &at);
    if (option == -1) {
      break;
    }
    const std::string_view value = optarg != nullptr ? optarg : "";
    // Taken from the table, so an abbreviation that getopt_long accepts, such as --max-c, is
    // reported by its full name.
    const std::string name = at >= 0 ? std::string("--") + options[at].name : "";  // NOLINT
    bool taken = true;
    switch (option) {
      case Option::root:
        line.root = value;
        break;
      case Option::socket:
        line.socket_path = value;
        break;
      case Option::state_dir:
        line.state_directory = value;
        break;
      case Option::library:
        line.library_file = value;
        break;
      case Option::max_clients:
        taken = read_number<std::size_t>(value, 1, 65536, line.service.max_clients);
        break;
      case Option::max_requests:
        taken = read_number<std::size_t>(value, 1, 65536, line.service.limits.requests_per_client);
        break;
      case Option::max_duration_ms:
        taken = read_number<std::uint32_t>(value, 1, UINT32_MAX - 1,
                                           line.service.limits.max_duration_ms);
        break;
      case Option::allow_uid:
        // The entry is added as 0 and then read into. A refused word leaves that 0 in the list, so
        // a caller must not use line when error is set. The highest value is left out because an
        // id of all ones, (uid_t)-1, stands for no user in the system's calls.
        taken = read_number<uid_t>(value, 0, std::numeric_limits<uid_t>::max() - 1,
                                   line.service.allowed_uids.emplace_back());
        break;
      case Option::allow_gid:
        taken = read_number<gid_t>(value, 0, std::numeric_limits<gid_t>::max() - 1,
                                   line.service.allowed_gids.emplace_back());
        break;
      case Option::help:
        // Parsing goes on: a later --version replaces this action, and a later bad option still
        // sets error, which main looks at first.
        parsed.action = CommandLineAction::help;
        break;
      case Option::version:
        parsed.action = CommandLineAction::version;
        break;
      default: {
        // getopt_long has passed the word it refused: an option missing its
        // value (':') or one it does not know.
        const std::string word = argv.at(static_cast<std::size_t>(optind - 1));
        parsed.error = option == ':' ? word + " needs a value" : "unknown option " + word;
        return parsed;
      }
    }
    if (!taken) {
      // For example, --max-clients 0 gives: --max-clients: "0" is not a number in its range.
      parsed.error = name + ": \"" + std::string(value) + "\" is not a number in its range";
      return parsed;
    }
  }
  // getopt_long stopped at a word that is not an option, and the service takes none.
  if (optind < argc) {
    parsed.error =
        std::string("takes no argument \"") + argv.at(static_cast<std::size_t>(optind)) + "\"";
  }
  return parsed;
}

std::string help_text(const std::string& library_file) {
  // The defaults shown come from a fresh ServiceOptions (64 clients, 32 requests, 30000 ms), so
  // the text follows the struct when they change. The ranges are written out by hand and must be
  // kept in step with the switch above.
  const ServiceOptions defaults;
  return "Usage: vanto-boostd [OPTIONS]\n"
         "The boost service, which owns the nodes of zel-vanto-secure.\n"
         "\n"
         "  --root DIR            Point the library's nodes and tracefs under DIR\n"
         "  --socket PATH         Listen on a socket made at PATH instead of the one init\n"
         "                        hands over\n"
         "  --state-dir DIR       Keep the GPU capture and the thread ids in use in DIR,\n"
         "                        for a restart\n"
         "  --library FILE        The library to load (" +
         library_file +
         ")\n"
         "  --max-clients N       Clients served at once, 1 to 65536 (" +
         std::to_string(defaults.max_clients) +
         ")\n"
         "  --max-requests N      Active requests of one client, 1 to 65536 (" +
         std::to_string(defaults.limits.requests_per_client) +
         ")\n"
         "  --max-duration-ms MS  The longest a request with a duration lasts (" +
         std::to_string(defaults.limits.max_duration_ms) +
         ")\n"
         "  --allow-uid UID       Serve only these users (and the --allow-gid groups);\n"
         "                        repeatable\n"
         "  --allow-gid GID       Serve only members of these groups (and the --allow-uid\n"
         "                        users); repeatable\n"
         "  --help                Print this help and exit\n"
         "  --version             Print the version and exit\n";
}

}  // namespace vanto::boostd
