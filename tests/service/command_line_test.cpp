// SPDX-License-Identifier: Apache-2.0
// vanto-boostd's options: each one read into its place, and each refusal
// with the words it names.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/row_name.h"

namespace vanto::boostd {
namespace {

using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

ParsedCommandLine parsed(std::vector<std::string> words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size());
  for (std::string& word : words) {
    // The loop variable must be a reference: data() of a copy would dangle after each turn.
    pointers.push_back(word.data());
  }
  return parse_command_line(pointers, "libdefault.so");
}

TEST(BoostdCommandLine, ReadsEveryOption) {
  // Mixes the two spellings, "--root /r" and "--socket=/s", and gives --allow-uid once in each.
  const ParsedCommandLine run =
      parsed({"--root", "/r", "--socket=/s", "--state-dir", "/d", "--library", "libx.so",
              "--max-clients", "2", "--max-requests", "3", "--max-duration-ms", "400",
              "--allow-uid", "1000", "--allow-uid=0", "--allow-gid", "1003"});
  // Stops here on a refusal and prints its words, since the fields below would then say little.
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(run.action, CommandLineAction::serve);
  EXPECT_EQ(run.line.root, "/r");
  EXPECT_EQ(run.line.socket_path, "/s");
  EXPECT_EQ(run.line.state_directory, "/d");
  EXPECT_EQ(run.line.library_file, "libx.so");
  EXPECT_EQ(run.line.service.max_clients, 2U);
  EXPECT_EQ(run.line.service.limits.requests_per_client, 3U);
  EXPECT_EQ(run.line.service.limits.max_duration_ms, 400U);
  // A repeated option adds to its list in the order given, and uid 0 is an accepted value.
  EXPECT_EQ(run.line.service.allowed_uids, (std::vector<uid_t>{1000, 0}));
  EXPECT_EQ(run.line.service.allowed_gids, (std::vector<gid_t>{1003}));

  const ParsedCommandLine defaults = parsed({});
  EXPECT_EQ(defaults.error, "");
  EXPECT_EQ(defaults.line.library_file, "libdefault.so");
  // Compared with a default-constructed ServiceOptions, so changing that default does not break
  // the test.
  EXPECT_EQ(defaults.line.service.max_clients, ServiceOptions{}.max_clients);
  EXPECT_EQ(parsed({"--help"}).action, CommandLineAction::help);
  EXPECT_EQ(parsed({"--version"}).action, CommandLineAction::version);
}

struct RefusalRow {
  const char* name;
  std::vector<std::string> words;
  std::string error;
};

class BoostdCommandLineRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(BoostdCommandLineRefusal, SaysWhy) {
  // The whole text is compared, so rewording a message in the parser means changing its row here.
  EXPECT_EQ(parsed(GetParam().words).error, GetParam().error);
}

// "--root" with nothing after it lacks a value, while "--allow-uid=" has an empty one and is
// refused as a number. 4294967295 is the uid_t value of -1, which system calls such as chown take
// as no uid.
INSTANTIATE_TEST_SUITE_P(
    Words, BoostdCommandLineRefusal,
    ::testing::Values(
        RefusalRow{"unknown_option", {"--bogus"}, "unknown option --bogus"},
        RefusalRow{"short_option", {"-x"}, "unknown option -x"},
        RefusalRow{"missing_value", {"--root"}, "--root needs a value"},
        RefusalRow{"argument", {"extra"}, "takes no argument \"extra\""},
        RefusalRow{"zero_clients",
                   {"--max-clients", "0"},
                   "--max-clients: \"0\" is not a number in its range"},
        RefusalRow{"clients_over_range",
                   {"--max-clients=65537"},
                   "--max-clients: \"65537\" is not a number in its range"},
        RefusalRow{"trailing_bytes",
                   {"--max-requests", "3x"},
                   "--max-requests: \"3x\" is not a number in its range"},
        RefusalRow{"negative_duration",
                   {"--max-duration-ms", "-1"},
                   "--max-duration-ms: \"-1\" is not a number in its range"},
        RefusalRow{"empty_uid", {"--allow-uid="}, "--allow-uid: \"\" is not a number in its range"},
        RefusalRow{"uid_minus_one",
                   {"--allow-uid", "4294967295"},
                   "--allow-uid: \"4294967295\" is not a number in its range"}),
    vanto::testing::RowName{});

}  // namespace
}  // namespace vanto::boostd
