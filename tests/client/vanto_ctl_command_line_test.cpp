// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's command line end to end: every usage error is one line that
// points to the right help and changes nothing; the version, the help pages and
// a standard output that cannot be written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture/row_name.h"
#include "vanto_ctl_harness.h"
#include "vanto_support/model/timing.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// ---- Errors before anything is sent ---------------------------------------

struct UsageRow {
  const char* name;
  std::vector<std::string> args;
  // The text is matched as a part of the line, so a row can leave out a range or a reason that
  // another row already spells out.
  std::string said;     // part of the one line on stderr
  // A filled topic ends with a space, because "--help" is appended directly: "cpu-boost " gives
  // "vanto-ctl cpu-boost --help". An empty one gives "vanto-ctl --help".
  std::string topic{};  // the help it points to: "vanto-ctl TOPIC--help"
  // False for the rows that test a faulty --root, which must be the first one the program sees.
  // With the sandbox's own --root in front they would meet the "given twice" error or lose their
  // meaning.
  bool with_root = true;
};

class UsageError : public ::testing::TestWithParam<UsageRow> {};

// One line in vanto-ctl's words that points to the right help, exit status 2,
// and the sandbox as it was: nothing sent, created or truncated.
TEST_P(UsageError, PrintsOneLineExitsWithTwoAndChangesNothing) {
  const UsageRow& row = GetParam();
  // The sandbox is made even for a row that does not pass it to the program, so the comparison at
  // the end is the same for all rows.
  const Sandbox sandbox;
  const auto before = tree(sandbox.dir());
  const ProgramRun run = row.with_root ? sandbox.ctl(row.args) : run_program(vanto_ctl, row.args);
  // Status 2 is kept for a command line that is wrong; a run that was started and failed exits
  // with 1, as the full output tests below expect.
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  // The count also proves the escaping: a raw newline echoed from an argument such as "a\nb" would
  // make this 2.
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  EXPECT_EQ(run.err.rfind("vanto-ctl: ", 0), 0U) << run.err;
  EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
  // The leading space and the closing newline are part of the hint, so the match fixes both how it
  // is joined to the message and that nothing comes after it.
  const std::string hint = " (see vanto-ctl " + row.topic + "--help)\n";
  // The size is tested first because the subtraction is unsigned: with a shorter message it would
  // wrap to a huge position and compare would throw. The strict comparison also demands some
  // message in front of the hint.
  EXPECT_TRUE(run.err.size() > hint.size() &&
              run.err.compare(run.err.size() - hint.size(), hint.size(), hint) == 0)
      << run.err;
  EXPECT_EQ(tree(sandbox.dir()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    ::testing::Values(
        UsageRow{.name = "cpu_above_7",
                 .args = {"cpu-boost", "8", "50"},
                 .said = "CPU: 8 is out of range",
                 .topic = "cpu-boost "},
        UsageRow{.name = "value_zero",
                 .args = {"cpu-boost", "4", "0"},
                 .said = "VALUE: the library refuses 0 (a payload of 0 writes nothing)",
                 .topic = "cpu-boost "},
        UsageRow{
            .name = "value_above_int16",
            .args = {"cpu-boost", "3", "40000"},
            .said =
                "VALUE: 40000 is out of range (-32768 to 32767: the library reads the payload as "
                "a signed 16-bit number)",
            .topic = "cpu-boost "},
        UsageRow{.name = "value_below_int16",
                 .args = {"cpu-boost", "3", "-32769"},
                 .said = "VALUE: -32769 is out of range",
                 .topic = "cpu-boost "},
        UsageRow{.name = "missing_argument",
                 .args = {"cpu-boost", "4"},
                 .said = "cpu-boost needs VALUE",
                 .topic = "cpu-boost "},
        UsageRow{.name = "trailing_garbage",
                 .args = {"cpu-boost", "4x", "5"},
                 .said = "CPU: \"4x\" is not a number",
                 .topic = "cpu-boost "},
        UsageRow{.name = "cpu_below_0",
                 .args = {"cpu-reset", "-1"},
                 .said = "CPU: -1 is out of range",
                 .topic = "cpu-reset "},
        UsageRow{.name = "extra_argument",
                 .args = {"cpu-reset", "4", "5"},
                 .said = "cpu-reset takes no further argument \"5\"",
                 .topic = "cpu-reset "},
        UsageRow{.name = "unknown_option",
                 .args = {"cpu-reset", "4", "--release"},
                 .said = "cpu-reset has no option --release",
                 .topic = "cpu-reset "},
        UsageRow{.name = "gpu_value_zero",
                 .args = {"gpu-boost", "0"},
                 .said = "the library refuses 0",
                 .topic = "gpu-boost "},
        UsageRow{.name = "gpu_value_as_16_bits",
                 .args = {"gpu-boost", "0xFFFF"},
                 .said = "VALUE: 0xFFFF is out of range",
                 .topic = "gpu-boost "},
        UsageRow{.name = "not_a_number",
                 .args = {"gpu-boost", "ninety"},
                 .said = "\"ninety\" is not a number",
                 .topic = "gpu-boost "},
        UsageRow{.name = "restore_takes_nothing",
                 .args = {"gpu-restore", "5"},
                 .said = "gpu-restore takes no further argument \"5\"",
                 .topic = "gpu-restore "},
        UsageRow{
            .name = "thread_id_above_int16",
            .args = {"task-boost", "40000"},
            .said =
                "TID: 40000 is out of range (1 to 32767: a larger thread id cannot travel in the "
                "16-bit payload)",
            .topic = "task-boost "},
        UsageRow{.name = "thread_id_zero",
                 .args = {"task-boost", "0"},
                 .said = "TID: 0 is out of range",
                 .topic = "task-boost "},
        UsageRow{.name = "flag_with_a_value",
                 .args = {"task-boost", "--release=1", "5"},
                 .said = "--release takes no value",
                 .topic = "task-boost "},
        UsageRow{.name = "negative_thread_id",
                 .args = {"low-latency", "-5"},
                 .said = "TID: -5 is out of range",
                 .topic = "low-latency "},
        UsageRow{.name = "thread_id_in_hex_above_int16",
                 .args = {"pipeline", "0x10000"},
                 .said = "TID: 0x10000 is out of range",
                 .topic = "pipeline "},
        UsageRow{.name = "raw_value_above_32_bits",
                 .args = {"raw", "4294967296", "0", "38"},
                 .said = "VALUE: 4294967296 is out of range",
                 .topic = "raw "},
        UsageRow{.name = "raw_cpu_above_16_bits",
                 .args = {"raw", "1", "32768", "38"},
                 .said = "CPU: 32768 is out of range",
                 .topic = "raw "},
        UsageRow{.name = "raw_code_above_16_bits",
                 .args = {"raw", "1", "0", "32768"},
                 .said = "CODE: 32768 is out of range",
                 .topic = "raw "},
        UsageRow{.name = "bad_hex_digit",
                 .args = {"raw", "0x1G", "0", "38"},
                 .said = "\"0x1G\" is not a number",
                 .topic = "raw "},
        UsageRow{.name = "raw_missing_code",
                 .args = {"raw", "1", "0"},
                 .said = "raw needs CODE",
                 .topic = "raw "},
        UsageRow{.name = "payload_above_16_bits",
                 .args = {"stamp", "70000"},
                 .said = "PAYLOAD: 70000 is out of range",
                 .topic = "stamp "},
        UsageRow{.name = "check_takes_nothing",
                 .args = {"check", "x"},
                 .said = "check takes no further argument",
                 .topic = "check "},
        UsageRow{.name = "check_unknown_option",
                 .args = {"check", "--all"},
                 .said = "check has no option --all",
                 .topic = "check "},
        UsageRow{.name = "sandbox_init_without_dir",
                 .args = {"sandbox", "init"},
                 .said = "sandbox init needs DIR",
                 .topic = "sandbox init "},
        UsageRow{.name = "sandbox_show_empty_dir",
                 .args = {"sandbox", "show", ""},
                 .said = "which would mean the real nodes",
                 .topic = "sandbox show "},
        UsageRow{.name = "sandbox_show_two_dirs",
                 .args = {"sandbox", "show", "a", "b"},
                 .said = "sandbox show takes no further argument \"b\"",
                 .topic = "sandbox show "},
        UsageRow{.name = "sandbox_without_action",
                 .args = {"sandbox"},
                 .said = "sandbox needs init or show",
                 .topic = "sandbox "},
        UsageRow{.name = "sandbox_unknown_action",
                 .args = {"sandbox", "frob", "x"},
                 .said = "sandbox has no action \"frob\"",
                 .topic = "sandbox "},
        UsageRow{.name = "unknown_subcommand",
                 .args = {"frobnicate"},
                 .said = "unknown subcommand \"frobnicate\""},
        UsageRow{.name = "no_subcommand", .args = {}, .said = "nothing to do: name a subcommand"},
        UsageRow{.name = "unknown_own_option",
                 .args = {"--bogus", "cpu-reset", "4"},
                 .said = "vanto-ctl has no option --bogus"},
        UsageRow{.name = "root_twice",
                 .args = {"--root", "/elsewhere", "cpu-reset", "4"},
                 .said = "--root given twice"},
        UsageRow{.name = "own_option_after_a_subcommand",
                 .args = {"cpu-reset", "4", "--root"},
                 .said = "--root is an option of vanto-ctl, not of cpu-reset: move it before the "
                         "subcommand",
                 .topic = ""},
        UsageRow{.name = "own_option_with_its_value_after_a_subcommand",
                 .args = {"check", "--library=libother.so"},
                 .said = "--library is an option of vanto-ctl, not of check: move it before the "
                         "subcommand",
                 .topic = ""},
        UsageRow{.name = "version_after_a_subcommand",
                 .args = {"status", "--version"},
                 .said = "--version is an option of vanto-ctl, not of status: move it before the "
                         "subcommand",
                 .topic = ""},
        UsageRow{.name = "mistyped_subcommand",
                 .args = {"chekc"},
                 .said = "unknown subcommand \"chekc\"; did you mean \"check\"?",
                 .topic = ""},
        UsageRow{.name = "mistyped_subcommand_with_a_letter_missing",
                 .args = {"gpu-restre"},
                 .said = "unknown subcommand \"gpu-restre\"; did you mean \"gpu-restore\"?",
                 .topic = ""},
        UsageRow{.name = "mistyped_group",
                 .args = {"sandbx", "show", "x"},
                 .said = "unknown subcommand \"sandbx\"; did you mean \"sandbox\"?",
                 .topic = ""},
        UsageRow{.name = "mistyped_action",
                 .args = {"sandbox", "shwo", "x"},
                 .said = "sandbox has no action \"shwo\" (it has init and show); did you mean "
                         "\"show\"?",
                 .topic = "sandbox "},
        UsageRow{.name = "word_near_no_subcommand",
                 .args = {"frobnicate"},
                 .said = "unknown subcommand \"frobnicate\"",
                 .topic = ""},
        UsageRow{.name = "help_for_no_subcommand",
                 .args = {"help", "stauts"},
                 .said = "help has no page for \"stauts\"; did you mean \"status\"?",
                 .topic = ""},
        UsageRow{.name = "help_for_no_action",
                 .args = {"help", "sandbox", "int"},
                 .said = "help has no page for \"sandbox int\"; did you mean \"init\"?",
                 .topic = ""},
        UsageRow{.name = "cpu_range_past_the_last_cpu",
                 .args = {"cpu-reset", "0-8"},
                 .said = "CPU: 0-8 is out of range (0 to 7)",
                 .topic = "cpu-reset "},
        UsageRow{.name = "cpu_range_with_a_negative_first_cpu",
                 .args = {"cpu-reset", "-1-3"},
                 .said = "CPU: -1-3 is out of range (0 to 7)",
                 .topic = "cpu-reset "},
        UsageRow{.name = "cpu_range_backwards",
                 .args = {"cpu-boost", "3-1", "5"},
                 .said = "CPU: 3-1 names no CPU (the range's first CPU goes first)",
                 .topic = "cpu-boost "},
        UsageRow{.name = "cpu_range_not_a_number",
                 .args = {"cpu-reset", "0-x"},
                 .said = "CPU: \"0-x\" is not a number, a range such as 0-3, or all (decimal or "
                         "0x hex)",
                 .topic = "cpu-reset "},
        UsageRow{.name = "raw_takes_no_cpu_range",
                 .args = {"raw", "1", "0-3", "38"},
                 .said = "CPU: \"0-3\" is not a number (decimal or 0x hex)",
                 .topic = "raw "},
        UsageRow{.name = "raw_takes_no_all",
                 .args = {"raw", "1", "all", "38"},
                 .said = "CPU: \"all\" is not a number (decimal or 0x hex)",
                 .topic = "raw "},
        UsageRow{.name = "root_without_dir",
                 .args = {"--root"},
                 .said = "--root needs a DIR",
                 .with_root = false},
        UsageRow{.name = "root_empty",
                 .args = {"--root", "", "cpu-reset", "4"},
                 .said = "--root needs a directory; an empty one would mean the real nodes",
                 .with_root = false},
        UsageRow{.name = "library_empty",
                 .args = {"--library", "", "cpu-reset", "4"},
                 .said = "--library needs a file name; an empty one would load vanto-ctl itself"},
        UsageRow{.name = "library_twice",
                 .args = {"--library", "a.so", "--library=b.so", "cpu-reset", "4"},
                 .said = "--library given twice"},
        // A word echoed in a message is escaped where it would break the line
        // or act on a terminal, in every place a message echoes one.
        UsageRow{.name = "unknown_subcommand_newline",
                 .args = {"a\nb"},
                 .said = "unknown subcommand \"a\\nb\""},
        UsageRow{.name = "unknown_subcommand_tab",
                 .args = {"a\tb"},
                 .said = "unknown subcommand \"a\\tb\""},
        UsageRow{.name = "unknown_subcommand_escape",
                 .args = {"a\x1B[2J"},
                 .said = "unknown subcommand \"a\\x1B[2J\""},
        UsageRow{.name = "unknown_subcommand_byte_ff",
                 .args = {"a\xFF"},
                 .said = "unknown subcommand \"a\\xFF\""},
        UsageRow{.name = "not_a_number_newline",
                 .args = {"cpu-reset", "a\nb"},
                 .said = "CPU: \"a\\nb\" is not a number",
                 .topic = "cpu-reset "},
        UsageRow{.name = "not_a_number_tab",
                 .args = {"cpu-reset", "a\tb"},
                 .said = "CPU: \"a\\tb\" is not a number",
                 .topic = "cpu-reset "},
        UsageRow{.name = "not_a_number_escape",
                 .args = {"cpu-reset", "a\x1B[2J"},
                 .said = "CPU: \"a\\x1B[2J\" is not a number",
                 .topic = "cpu-reset "},
        UsageRow{.name = "not_a_number_byte_ff",
                 .args = {"cpu-reset", "a\xFF"},
                 .said = "CPU: \"a\\xFF\" is not a number",
                 .topic = "cpu-reset "},
        UsageRow{.name = "unknown_option_newline",
                 .args = {"cpu-reset", "4", "--a\nb"},
                 .said = "cpu-reset has no option --a\\nb",
                 .topic = "cpu-reset "},
        UsageRow{.name = "unknown_option_tab",
                 .args = {"cpu-reset", "4", "--a\tb"},
                 .said = "cpu-reset has no option --a\\tb",
                 .topic = "cpu-reset "},
        UsageRow{.name = "unknown_option_escape",
                 .args = {"cpu-reset", "4", "--a\x1B[2J"},
                 .said = "cpu-reset has no option --a\\x1B[2J",
                 .topic = "cpu-reset "},
        UsageRow{.name = "unknown_option_byte_ff",
                 .args = {"cpu-reset", "4", "--a\xFF"},
                 .said = "cpu-reset has no option --a\\xFF",
                 .topic = "cpu-reset "},
        UsageRow{.name = "unknown_own_option_newline",
                 .args = {"--a\nb", "cpu-reset", "4"},
                 .said = "vanto-ctl has no option --a\\nb"},
        UsageRow{.name = "own_option_after_a_subcommand_newline",
                 .args = {"cpu-reset", "4", "--a\nb", "cpu-reset", "5"},
                 .said = "cpu-reset has no option --a\\nb",
                 .topic = "cpu-reset "},
        UsageRow{.name = "option_that_cli11_cannot_name",
                 .args = {"cpu-reset", "4", "-\nx"},
                 .said = "cpu-reset has no option -\\nx",
                 .topic = "cpu-reset "},
        UsageRow{.name = "option_of_punctuation",
                 .args = {"cpu-reset", "4", "-!"},
                 .said = "cpu-reset has no option -!",
                 .topic = "cpu-reset "},
        UsageRow{.name = "sandbox_unknown_action_newline",
                 .args = {"sandbox", "a\nb", "x"},
                 .said = "sandbox has no action \"a\\nb\"",
                 .topic = "sandbox "},
        UsageRow{.name = "sandbox_init_refused_dir_newline",
                 .args = {"sandbox", "init", "/\n/.."},
                 .said = "refusing /\\n/..: a sandbox there would be the device's own nodes",
                 .topic = "sandbox init "},
        UsageRow{.name = "extra_argument_byte_ff",
                 .args = {"cpu-reset", "4", "\xFF"},
                 .said = "cpu-reset takes no further argument \"\\xFF\"",
                 .topic = "cpu-reset "},
        UsageRow{.name = "extra_argument_utf8_as_given",
                 .args = {"cpu-reset", "4", "caf\xC3\xA9"},
                 .said = "cpu-reset takes no further argument \"caf\xC3\xA9\" (see",
                 .topic = "cpu-reset "},
        UsageRow{.name = "cpu_range_newline",
                 .args = {"cpu-reset", "0-1\n..."},
                 .said = "CPU: \"0-1\\n...\" is not a number",
                 .topic = "cpu-reset "},
        UsageRow{.name = "cpu_range_escape",
                 .args = {"cpu-reset", "0-\x1B[2J"},
                 .said = "CPU: \"0-\\x1B[2J\" is not a number",
                 .topic = "cpu-reset "},
        // A flag takes no value, whichever it would mean.
        UsageRow{.name = "own_flag_false",
                 .args = {"--show=false", "cpu-reset", "4"},
                 .said = "--show takes no value"},
        UsageRow{.name = "own_flag_zero",
                 .args = {"--show=0", "cpu-reset", "4"},
                 .said = "--show takes no value"},
        UsageRow{.name = "own_flag_no",
                 .args = {"--show=no", "cpu-reset", "4"},
                 .said = "--show takes no value"},
        UsageRow{.name = "own_flag_true",
                 .args = {"--show=true", "cpu-reset", "4"},
                 .said = "--show takes no value"},
        UsageRow{.name = "subcommand_flag_true",
                 .args = {"check", "--json=true"},
                 .said = "--json takes no value",
                 .topic = "check "},
        UsageRow{.name = "subcommand_flag_false",
                 .args = {"check", "--json=false"},
                 .said = "--json takes no value",
                 .topic = "check "},
        UsageRow{.name = "root_that_does_not_exist",
                 .args = {"--root", "/nonexistent/vanto", "cpu-reset", "4"},
                 .said = "--root /nonexistent/vanto: No such file or directory",
                 .with_root = false},
        UsageRow{.name = "root_that_is_a_file",
                 .args = {"--root", "/dev/null", "status"},
                 .said = "--root /dev/null: Not a directory",
                 .with_root = false},
        UsageRow{.name = "root_escaped",
                 .args = {"--root", "/nonexistent\n", "status"},
                 .said = "--root /nonexistent\\n: No such file or directory",
                 .with_root = false},
        UsageRow{.name = "subcommand_flag_before_the_subcommand",
                 .args = {"--json", "check"},
                 .said = "--json is an option of check, not of vanto-ctl: move it after check",
                 .topic = "check "},
        UsageRow{.name = "action_flag_before_the_action",
                 .args = {"--reset", "sandbox", "init", "x"},
                 .said = "--reset is an option of sandbox init, not of vanto-ctl: move it after "
                         "sandbox init",
                 .topic = "sandbox init "},
        UsageRow{.name = "help_for_help_suggests_nothing",
                 .args = {"help", "help", "x"},
                 .said = "help has no page for \"help x\" (see vanto-ctl --help)"},
        // One subcommand a run; a batch is read whole before its first
        // request goes out.
        UsageRow{.name = "second_subcommand",
                 .args = {"cpu-reset", "4", "cpu-reset", "5"},
                 .said = "cpu-reset takes no further argument \"cpu-reset\" (one subcommand a run: "
                         "batch sends several requests)",
                 .topic = "cpu-reset "},
        UsageRow{.name = "double_dash_before_the_subcommand",
                 .args = {"--", "cpu-reset", "4"},
                 .said = "-- ends the options, and a subcommand is none: name it without --"},
        UsageRow{.name = "bad_second_request",
                 .args = {"batch", "cpu-boost 4 50", "cpu-boost 9 50"},
                 .said = "batch request 2: CPU: 9 is out of range",
                 .topic = "cpu-boost "},
        UsageRow{.name = "batch_of_no_request",
                 .args = {"batch", "cpu-reset 4", "check"},
                 .said = "batch request 2: \"check\" is no request (a batch takes cpu-boost, "
                         "cpu-reset, gpu-boost, gpu-restore, task-boost, low-latency, pipeline "
                         "and raw)",
                 .topic = "batch "},
        UsageRow{.name = "batch_of_nothing",
                 .args = {"batch"},
                 .said = "batch has no request",
                 .topic = "batch "},
        UsageRow{.name = "batch_with_an_own_option",
                 .args = {"batch", "--", "--show cpu-reset 4"},
                 .said = "batch request 1: --show is an option of vanto-ctl: it goes before batch",
                 .topic = "batch "},
        UsageRow{.name = "batch_request_with_an_argument_too_many",
                 .args = {"batch", "cpu-reset 4 5"},
                 .said = "batch request 1: cpu-reset takes no further argument \"5\"",
                 .topic = "cpu-reset "}),
    RowName());

// --service and --for: what needs the service is refused without it, and what
// cannot go through it (the direct options, requests that end another, the
// subcommands that read or make nodes) is refused with it, before any
// connection is made.
INSTANTIATE_TEST_SUITE_P(
    Service, UsageError,
    ::testing::Values(
        UsageRow{.name = "for_without_service",
                 .args = {"cpu-boost", "4", "50", "--for", "200"},
                 .said = "--for needs --service PATH: the library holds no request",
                 .topic = "cpu-boost "},
        UsageRow{.name = "for_in_a_batch_without_service",
                 .args = {"batch", "cpu-reset 4", "gpu-boost 90 --for 200"},
                 .said = "--for needs --service PATH",
                 .topic = "batch "},
        UsageRow{.name = "for_of_zero",
                 .args = {"--service", "/nonexistent/socket", "cpu-boost", "4", "50", "--for", "0"},
                 .said = "--for: 0 is out of range (1 to 4294967295 milliseconds; without --for "
                         "the request lasts until vanto-ctl stops)",
                 .topic = "cpu-boost ",
                 .with_root = false},
        UsageRow{
            .name = "for_beyond_32_bits",
            .args = {"--service", "/nonexistent/socket", "gpu-boost", "90", "--for", "4294967296"},
            .said = "--for: 4294967296 is out of range",
            .topic = "gpu-boost ",
            .with_root = false},
        UsageRow{.name = "for_given_twice",
                 .args = {"--service", "/nonexistent/socket", "task-boost", "7", "--for", "1",
                          "--for", "2"},
                 .said = "--for given twice",
                 .topic = "task-boost ",
                 .with_root = false},
        UsageRow{.name = "for_without_its_value",
                 .args = {"--service", "/nonexistent/socket", "pipeline", "7", "--for"},
                 .said = "--for needs a MS",
                 .topic = "pipeline ",
                 .with_root = false},
        UsageRow{.name = "for_on_a_reset",
                 .args = {"--service", "/nonexistent/socket", "cpu-reset", "4", "--for", "9"},
                 .said = "cpu-reset has no option --for",
                 .topic = "cpu-reset ",
                 .with_root = false},
        UsageRow{.name = "requests_without_service",
                 .args = {"requests"},
                 .said = "requests lists the boost service's requests: give its socket, "
                         "--service PATH",
                 .topic = "requests "},
        UsageRow{.name = "service_with_root",
                 .args = {"--service", "/nonexistent/socket", "cpu-boost", "4", "50"},
                 .said = "--service and --root exclude each other: the service loads the "
                         "library and writes the nodes it was started with"},
        UsageRow{
            .name = "service_with_library",
            .args = {"--library", "libother.so", "--service", "/nonexistent/socket", "requests"},
            .said = "--service and --library exclude each other",
            .with_root = false},
        UsageRow{.name = "service_with_show",
                 .args = {"--service", "/nonexistent/socket", "--show", "gpu-boost", "90"},
                 .said = "--show reads the nodes, which the service writes",
                 .with_root = false},
        UsageRow{.name = "service_empty",
                 .args = {"--service", "", "gpu-boost", "90"},
                 .said = "--service needs the path of the service's socket",
                 .with_root = false},
        UsageRow{.name = "service_twice",
                 .args = {"--service", "/a", "--service", "/b", "gpu-boost", "90"},
                 .said = "--service given twice",
                 .with_root = false},
        UsageRow{.name = "reset_through_service",
                 .args = {"--service", "/nonexistent/socket", "cpu-reset", "all"},
                 .said = "\"reset CPU 0 boost\" does not go through the service, which takes "
                         "raises (cpu-boost, gpu-boost, task-boost, low-latency, pipeline) and "
                         "ends each when the vanto-ctl holding it stops (Ctrl-C, SIGTERM) or its "
                         "--for runs out",
                 .topic = "cpu-reset ",
                 .with_root = false},
        UsageRow{.name = "restore_through_service",
                 .args = {"--service", "/nonexistent/socket", "gpu-restore"},
                 .said = "\"restore GPU\" does not go through the service",
                 .topic = "gpu-restore ",
                 .with_root = false},
        UsageRow{.name = "release_through_service",
                 .args = {"--service", "/nonexistent/socket", "low-latency", "7", "--release"},
                 .said = "\"release low latency of thread 7\" does not go through the service",
                 .topic = "low-latency ",
                 .with_root = false},
        UsageRow{.name = "raw_through_service",
                 .args = {"--service", "/nonexistent/socket", "raw", "0x12", "4", "38"},
                 .said = "\"send 0x00000012 to CPU 4, code 38\" does not go through the service",
                 .topic = "raw ",
                 .with_root = false},
        UsageRow{
            .name = "batch_with_a_reset_through_service",
            .args = {"--service", "/nonexistent/socket", "batch", "cpu-boost 4 50", "cpu-reset 4"},
            .said = "\"reset CPU 4 boost\" does not go through the service",
            .topic = "batch ",
            .with_root = false},
        UsageRow{.name = "status_through_service",
                 .args = {"--service", "/nonexistent/socket", "status"},
                 .said = "status does not go through the service: run it without --service",
                 .topic = "status ",
                 .with_root = false},
        UsageRow{.name = "sandbox_through_service",
                 .args = {"--service", "/nonexistent/socket", "sandbox", "show", "/tmp"},
                 .said = "sandbox show does not go through the service",
                 .topic = "sandbox show ",
                 .with_root = false}),
    RowName());

// ---- Words echoed by a run ----------------------------------------------------

struct EchoRow {
  const char* name;
  // "SANDBOX" stands for a sandbox's directory, "TEMP" for an empty one
  std::vector<std::string> args;
  int exit_status;
  std::string said;  // part of standard output and error, with TEMP and SANDBOX
  std::string raw;   // what must not appear: the word as given
};

class EchoedWord : public ::testing::TestWithParam<EchoRow> {};

// A word of the command line that a run's line repeats (past the parse, where
// the usage errors above escape theirs) is C-escaped too, so no line breaks.
TEST_P(EchoedWord, IsEscapedInTheLineThatRepeatsIt) {
  const EchoRow& row = GetParam();
  const Sandbox sandbox;
  const TempDir temp;
  std::ofstream(temp.path() / "file") << "a file";
  std::filesystem::create_directory(sandbox.dir() + "/x\ny");
  const auto placed = [&](std::string text) {
    for (const auto& [name, dir] : {std::pair{std::string("SANDBOX"), sandbox.dir()},
                                    std::pair{std::string("TEMP"), temp.path().string()}}) {
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), dir);
      }
    }
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& word : row.args) {
    args.push_back(placed(word));
  }
  const ProgramRun run = run_program(vanto_ctl, args);
  EXPECT_EQ(run.exit_status, row.exit_status) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find(placed(row.said)), std::string::npos) << run.out << run.err;
  EXPECT_EQ((run.out + run.err).find(placed(row.raw)), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EchoedWord,
    ::testing::Values(
        EchoRow{.name = "library",
                .args = {"--library", "/nonexistent/a\nb.so", "cpu-reset", "4"},
                .exit_status = 1,
                .said = "vanto-ctl: cannot load /nonexistent/a\\nb.so: ",
                .raw = "a\nb"},
        EchoRow{
            .name = "root_in_a_failed_request",
            .args = {"--root", "SANDBOX/x\ny", "cpu-boost", "4", "50"},
            .exit_status = 1,
            .said = "cannot write SANDBOX/x\\ny/sys/devices/system/cpu/cpu4/cpufreq/drem/boost: "
                    "No such file or directory",
            .raw = "x\ny"},
        EchoRow{.name = "sandbox_init_success",
                .args = {"sandbox", "init", "TEMP/a\nb"},
                .exit_status = 0,
                .said = "sandbox TEMP/a\\nb: 12 nodes created\n",
                .raw = "a\nb"},
        EchoRow{.name = "sandbox_init_failure",
                .args = {"sandbox", "init", "TEMP/file/a\nb"},
                .exit_status = 1,
                // The C++ library's text of the failure differs (libstdc++:
                // "Not a directory", libc++: "File exists").
                .said = "vanto-ctl: cannot create TEMP/file/a\\nb: ",
                .raw = "a\nb"}),
    RowName());

// ---- Conventions ------------------------------------------------------------

TEST(Conventions, VersionGivesTheVersionAndTheStampTimingButNotTheAccessConstant) {
  // No sandbox is made here, since printing the version reaches no node.
  const ProgramRun run = run_program(vanto_ctl, {"--version"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out.rfind(std::string("vanto-ctl ") + VANTO_VERSION + "\n", 0), 0U) << run.out;
  // The expected figures are built from the model's constants, so the test follows a build with
  // other timing and still catches text that was left behind.
  EXPECT_NE(run.out.find("a tick is " + std::to_string(model::tick_us) + " us"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("fresh for " + std::to_string(model::window) + " ticks"),
            std::string::npos)
      << run.out;
  // The carry-over of the build's own settings (the sentence's derivation is
  // held against the rule in vanto_ctl_text_test).
  EXPECT_NE(run.out.find("above " + std::to_string(model::period - model::window) +
                         " passes in the next second until tick t - " +
                         std::to_string(model::period - model::window + 1) + "\n"),
            std::string::npos)
      << run.out;
  // The size is that of the literal with its NUL, seven bytes, which holds the four digits "%04x"
  // pads to and leaves room to spare. snprintf cuts a longer result and does not run past the end.
  char hex[sizeof "0x1234"];
  (void)std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(model::access_constant));
  // The search text is in lower-case hex, so the output is lowered first; otherwise a constant
  // printed in capitals would go unnoticed.
  std::string lower = run.out;
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 0x7F.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The digits are sought without "0x", so the constant is found whether or not it is printed with
  // a prefix.
  EXPECT_EQ(lower.find(hex), std::string::npos) << run.out;
  // The decimal form is sought as well, as it shares no digits in general with the hex form and
  // would slip past the check above.
  EXPECT_EQ(run.out.find(std::to_string(model::access_constant)), std::string::npos) << run.out;
}

// Shared by the tests of both kinds of page: the top-level help must contain it once, a
// subcommand's page not at all.
const std::string footer_text = "Exit status:";

TEST(Conventions, TopLevelHelpStartsWithUsageAndEndsWithTheFooterOnce) {
  const ProgramRun run = run_program(vanto_ctl, {"--help"});
  EXPECT_EQ(run.exit_status, 0);
  // CLI11's page: the description's line, then the usage.
  EXPECT_EQ(run.out.find("\nUsage: vanto-ctl [OPTIONS] [SUBCOMMAND]\n"), run.out.find('\n'))
      << run.out;
  const std::size_t footer = run.out.find(footer_text);
  EXPECT_NE(footer, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(footer_text, footer + 1), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("vanto-ctl SUBCOMMAND --help"), std::string::npos) << run.out;
}

// The parameter is the list of words that lead to a page, so that an action inside a group, such
// as sandbox init, can be tested like a plain subcommand.
class SubcommandHelp : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SubcommandHelp, StartsWithItsUsageAndHasNoFooter) {
  std::vector<std::string> args = GetParam();
  std::string name;
  for (const std::string& word : args) {
    name += (name.empty() ? "" : " ") + word;
  }
  args.emplace_back("--help");
  const ProgramRun run = run_program(vanto_ctl, args);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.find("\nUsage: vanto-ctl " + name + " [OPTIONS]"), run.out.find('\n'))
      << run.out;
  EXPECT_EQ(run.out.find(footer_text), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("REQUIRED"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Subcommands, SubcommandHelp,
    ::testing::Values(std::vector<std::string>{"cpu-boost"}, std::vector<std::string>{"cpu-reset"},
                      std::vector<std::string>{"gpu-boost"},
                      std::vector<std::string>{"gpu-restore"},
                      std::vector<std::string>{"task-boost"},
                      std::vector<std::string>{"low-latency"}, std::vector<std::string>{"pipeline"},
                      std::vector<std::string>{"raw"}, std::vector<std::string>{"batch"},
                      std::vector<std::string>{"requests"}, std::vector<std::string>{"stamp"},
                      std::vector<std::string>{"check"}, std::vector<std::string>{"sandbox"},
                      std::vector<std::string>{"sandbox", "init"},
                      std::vector<std::string>{"sandbox", "show"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& row) {
      std::string name;
      for (const std::string& word : row.param) {
        name += (name.empty() ? "" : "_") + word;
      }
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(Conventions, ArgumentsReadInHelpAsTheirNames) {
  const ProgramRun run = run_program(vanto_ctl, {"cpu-boost", "--help"});
  // The newline and two spaces in front tie the match to a row in the list of arguments. The usage
  // line, which may name the argument too, does not satisfy it.
  EXPECT_NE(run.out.find("\n  CPU "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  VALUE "), std::string::npos) << run.out;
}

struct FullOutputRow {
  const char* name;
  std::vector<std::string> args;
  // Nothing means that all nodes must be left as the new sandbox has them; a value names the one
  // node that is written before the output fails.
  std::optional<NodeText> written;  // a request still reaches its node
};

class FullOutput : public ::testing::TestWithParam<FullOutputRow> {};

TEST_P(FullOutput, AFailedWriteToStandardOutputExitsWithOne) {
  const FullOutputRow& row = GetParam();
  const Sandbox sandbox;
  // --root is added by hand because the run goes through run_program, which takes the file for
  // standard output as its third argument.
  std::vector<std::string> args{"--root", sandbox.dir()};
  args.insert(args.end(), row.args.begin(), row.args.end());
  // /dev/full can be opened, but a write to it fails with "No space left on device". The program
  // must therefore notice the error when it writes or flushes, not when it opens.
  const ProgramRun run = run_program(vanto_ctl, args, "/dev/full");
  EXPECT_EQ(run.exit_status, 1);
  // The whole of standard error is compared, so the failure is reported once, even where several
  // lines of output were lost.
  EXPECT_EQ(run.err, "vanto-ctl: cannot write to standard output: No space left on device\n");
  // The list holds just the nodes that should have changed. An empty one asserts that the failed
  // run left the sandbox alone.
  expect_nodes(sandbox,
               row.written ? std::vector<NodeText>{*row.written} : std::vector<NodeText>{});
}

INSTANTIATE_TEST_SUITE_P(
    DevFull, FullOutput,
    ::testing::Values(
        FullOutputRow{.name = "stamp", .args = {"stamp", "1"}, .written = std::nullopt},
        FullOutputRow{.name = "help", .args = {"--help"}, .written = std::nullopt},
        FullOutputRow{.name = "version", .args = {"--version"}, .written = std::nullopt},
        FullOutputRow{.name = "check", .args = {"check"}, .written = std::nullopt},
        // The first report is lost, so the second request is never sent.
        FullOutputRow{.name = "request",
                      .args = {"batch", "cpu-boost 1 10", "cpu-boost 2 20"},
                      .written = NodeText{Node::cpu1, "10"}},
        // So within one CPU set too: CPU 1 gets no request.
        FullOutputRow{.name = "cpu_set",
                      .args = {"cpu-boost", "all", "77"},
                      .written = NodeText{Node::cpu0, "77"}}),
    RowName());

// A reader that is gone: vanto-ctl neither dies of SIGPIPE nor goes on
// sending; it stops after the first request, whose report it could not give.
TEST(ClosedPipe, StopsAfterTheFirstUnreportedRequestWithALineOnStandardError) {
  const Sandbox sandbox;
  int fds[2] = {-1, -1};
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  const ProgramRun run = run_program_onto(
      vanto_ctl, {"--root", sandbox.dir(), "cpu-boost", "all", "77"}, {.out = fds[1], .err = -1});
  close(fds[1]);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "vanto-ctl: cannot write to standard output: Broken pipe\n");
  expect_nodes(sandbox, {{Node::cpu0, "77"}});
}

// ---- other spellings of a page ------------------------------------------------

struct SpellingRow {
  const char* name;
  std::vector<std::string> args;
  // The expected page is taken from a second run and not written out here, so a change in the
  // help's wording needs no change in these rows.
  std::vector<std::string> same_as;  // prints exactly what these print
};

class Spelling : public ::testing::TestWithParam<SpellingRow> {};

TEST_P(Spelling, PrintsTheSamePage) {
  const SpellingRow& row = GetParam();
  // Neither run gets a sandbox, as none of the rows goes further than printing a page.
  const ProgramRun run = run_program(vanto_ctl, row.args);
  const ProgramRun other = run_program(vanto_ctl, row.same_as);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Without this, two runs that both print nothing would count as equal.
  EXPECT_NE(run.out, "");
  EXPECT_EQ(run.out, other.out);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Spelling,
    ::testing::Values(
        SpellingRow{"short_version", {"-V"}, {"--version"}},
        SpellingRow{"help_alone", {"help"}, {"--help"}},
        SpellingRow{"help_help", {"help", "help"}, {"--help"}},
        SpellingRow{"help_subcommand", {"help", "cpu-boost"}, {"cpu-boost", "--help"}},
        SpellingRow{"help_status", {"help", "status"}, {"status", "--help"}},
        SpellingRow{"help_group", {"help", "sandbox"}, {"sandbox", "--help"}},
        SpellingRow{"help_action", {"help", "sandbox", "init"}, {"sandbox", "init", "--help"}},
        SpellingRow{"help_after_own_options",
                    {"--root", "/nonexistent", "help", "check"},
                    {"check", "--help"}}),
    RowName());

// ---- CPU sets -----------------------------------------------------------------

struct CpuSetRow {
  const char* name;
  std::vector<std::string> args;
  // These are the CPU nodes that the command must write, with their text. Its size is also the
  // number of requests and so of output lines.
  std::vector<NodeText> written;
};

class CpuSet : public ::testing::TestWithParam<CpuSetRow> {};

// One request per CPU, in order, each with its own line. Every CPU node holds
// "7" before, so that each one written shows.
TEST_P(CpuSet, SendsOneRequestPerCpu) {
  const CpuSetRow& row = GetParam();
  const Sandbox sandbox;
  for (const Node node : all_nodes) {
    // The CPU nodes come first in the order of Node, so comparing with cpu7 picks them out and
    // leaves the GPU and thread nodes at their initial text.
    if (node <= Node::cpu7) {
      // None of the rows writes "7", so a node that was written can be told from one that was not,
      // even after a reset to "0".
      sandbox.put(node, "7");
    }
  }
  const ProgramRun run = sandbox.ctl(row.args);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // A range is sent as separate requests, each with its own report line: "1-3" must print three
  // lines and "all" eight.
  EXPECT_EQ(line_count(run.out), row.written.size()) << run.out;
  // The row's own entries go in first and the "7" entries are added behind them for all eight
  // CPUs, so a written CPU is listed twice. For one_cpu the list begins with cpu5 at "0" and later
  // has cpu5 at "7" as well. The test relies on the earlier entry being the one that counts, so
  // the order must stay.
  std::vector<NodeText> changed = row.written;
  for (const Node node : all_nodes) {
    if (node <= Node::cpu7) {
      changed.push_back({node, "7"});
    }
  }
  // The unwritten CPUs are part of the list too, so a request that reaches a CPU outside the range
  // is caught here.
  expect_nodes(sandbox, changed);
}

// Both ends of a range are included, so "1-3" is three CPUs and "6-6" is one. The ends may be
// given in hex, as in "0x6-0x7", and "all" stands for 0 to 7. In range_of_one the value -2 follows
// the range and must be read as a number, not as an option. A reset shows as the text "0" in the
// node.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CpuSet,
    ::testing::Values(
        CpuSetRow{"one_cpu", {"cpu-reset", "5"}, {{Node::cpu5, "0"}}},
        CpuSetRow{"range",
                  {"cpu-boost", "1-3", "40"},
                  {{Node::cpu1, "40"}, {Node::cpu2, "40"}, {Node::cpu3, "40"}}},
        CpuSetRow{"range_of_one", {"cpu-boost", "6-6", "-2"}, {{Node::cpu6, "-2"}}},
        CpuSetRow{"hex_range", {"cpu-reset", "0x6-0x7"}, {{Node::cpu6, "0"}, {Node::cpu7, "0"}}},
        CpuSetRow{"all",
                  {"cpu-reset", "all"},
                  {{Node::cpu0, "0"},
                   {Node::cpu1, "0"},
                   {Node::cpu2, "0"},
                   {Node::cpu3, "0"},
                   {Node::cpu4, "0"},
                   {Node::cpu5, "0"},
                   {Node::cpu6, "0"},
                   {Node::cpu7, "0"}}}),
    RowName());

}  // namespace
}  // namespace vanto::testing
