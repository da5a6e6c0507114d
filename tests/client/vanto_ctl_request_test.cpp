// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's requests end to end (cpu-boost, cpu-reset, gpu-boost, gpu-restore,
// task-boost, low-latency, pipeline, raw): the bytes each writes to its node in
// a sandbox and the line that reports the library's result.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <optional>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "vanto_ctl_harness.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// ---- Requests -----------------------------------------------------------

struct RequestRow {
  const char* name;
  // What follows --root DIR on the command line, one element for each argument. A request inside a
  // batch is a single element with spaces in it, such as "gpu-boost 90".
  std::vector<std::string> args;
  // An entry with no text removes the node's file, which is how the rows for a missing node are
  // made.
  std::vector<NodeText> before{};  // set after `sandbox init`
  std::vector<NodeText> after{};   // every other node keeps its starting text
  int exit_status = 0;
  // Only a part is compared because a result line can contain a stamp minted from the clock, which
  // differs from run to run. Rows therefore stop at "apply_value(0x" or start after the stamp, as
  // in ", 4, 38, false) = 2".
  std::string out{};  // part of standard output; "" when it must be empty
  // A row that expects text on both streams has to set both fields, as the batch with one failing
  // request does: its first request reports on standard output, its second on standard error.
  std::string err{};  // part of standard error; "" when it must be empty
};

// Each row runs as a test of its own with its own sandbox, so no row sees the bytes that another
// one wrote.
class Request : public ::testing::TestWithParam<RequestRow> {};

TEST_P(Request, WritesTheNodeBytesAndReportsTheResult) {
  const RequestRow& row = GetParam();
  const Sandbox sandbox;
  for (const NodeText& entry : row.before) {
    // This replaces what `sandbox init` made, so it has to come after the sandbox is built and
    // before the program runs.
    sandbox.put(entry.node, entry.text);
  }
  const ProgramRun run = sandbox.ctl(row.args);

  // The checks here are all EXPECT, so a wrong exit status still lets the output and the node
  // bytes be compared. Both streams are printed, since the reason for a failure may be in either.
  EXPECT_EQ(run.exit_status, row.exit_status) << run.out << run.err;
  // The empty string needs a case of its own: find("") succeeds at position 0 of any output, so
  // the partial match below would accept output that should not be there.
  if (row.out.empty()) {
    EXPECT_EQ(run.out, "");
  } else {
    EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
  }
  // As for standard output, a row that names no error text demands silence, so a stray warning
  // fails a request that otherwise succeeded.
  if (row.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
  }
  // A node listed in both keeps what `after` says; one set only before keeps
  // what it was set to.
  std::vector<NodeText> expected = row.after;
  // The order matters because expect_nodes takes the first entry for a node. In the cpu_reset row
  // the list becomes cpu4 "0", then cpu4 "", and "0" is what counts. In the missing_node row only
  // the entry from before is there, with no text, so the run must not have created the file.
  expected.insert(expected.end(), row.before.begin(), row.before.end());
  // Nodes in neither list are compared with their text at boot, so a write that lands on the wrong
  // node fails the row too.
  expect_nodes(sandbox, expected);
}

// A row's expected bytes follow from the text written and the text it lands on. A CPU node starts
// as "0\n", so "50" covers both bytes while "7" leaves "7\n"; "90" over the GPU's "60\n" leaves
// "90\n". The rows that reset a CPU empty the node first: "0" written over "0\n" would leave
// "0\n", the same as no write at all, whereas over an empty file it leaves "0".
std::vector<RequestRow> request_rows() {
  // The program prints a node under its own path, without the sandbox directory in front, so the
  // expected text can be built here before any sandbox exists.
  const std::string gpu_node = own_path(Node::gpu_boost);
  // The number after "= " is the count of bytes written, -1 for a refusal: "32767" gives 5 and
  // "1234 2" gives 6. On a thread node the signed 16-bit payload is printed as an unsigned 32-bit
  // number: 0x8000 is -32768, and 4294967296 - 32768 = 4294934528, so "4294934528 0" counts 12
  // bytes. Rows that use stale() have a stamp that is refused whenever the test runs, so their
  // outcome does not depend on the clock.
  return {
      // Sandbox nodes are plain files: the library writes each text from the
      // start of the file and never truncates it.
      {.name = "cpu_boost",
       .args = {"cpu-boost", "4", "50"},
       .after = {{Node::cpu4, "50"}},
       .out = "raise CPU 4 boost to 50: apply_value(0x"},
      {.name = "result_line_quotes_the_text",
       .args = {"cpu-boost", "4", "50"},
       .after = {{Node::cpu4, "50"}},
       .out = ", 4, 38, false) = 2: wrote \"50\"\n"},
      {.name = "cpu_boost_shorter_than_the_node",
       .args = {"cpu-boost", "0", "7"},
       .after = {{Node::cpu0, "7\n"}},
       .out = ") = 1: wrote \"7\""},
      {.name = "cpu_boost_negative",
       .args = {"cpu-boost", "3", "-5"},
       .after = {{Node::cpu3, "-5"}},
       .out = "wrote \"-5\""},
      {.name = "cpu_boost_lowest",
       .args = {"cpu-boost", "3", "-32768"},
       .after = {{Node::cpu3, "-32768"}},
       .out = "boost to -32768: apply_value(0x"},
      {.name = "cpu_boost_highest",
       .args = {"cpu-boost", "7", "32767"},
       .after = {{Node::cpu7, "32767"}},
       .out = "= 5: wrote \"32767\""},
      {.name = "cpu_boost_in_hex",
       .args = {"cpu-boost", "3", "0x10"},
       .after = {{Node::cpu3, "16"}},
       .out = "wrote \"16\""},
      {.name = "cpu_reset",
       .args = {"cpu-reset", "4"},
       .before = {{Node::cpu4, ""}},
       .after = {{Node::cpu4, "0"}},
       .out = "(0xFFFFFFFF, 4, 38, false) = 1: wrote \"0\""},
      {.name = "gpu_boost",
       .args = {"gpu-boost", "90"},
       .after = {{Node::gpu_boost, "90\n"}},
       .out = ", 0, 148, false) = 2: wrote \"90\""},
      {.name = "gpu_boost_then_restore_in_one_batch",
       .args = {"batch", "gpu-boost 90", "gpu-restore"},
       .after = {{Node::gpu_boost, "60\n"}},
       .out = "\nrestore GPU: apply_value(0xFFFFFFFF, 0, 148, false) = 2: wrote \"60\" (the value "
              "this run captured at its first request)\n"},
      {.name = "show_prints_the_node_after_each_request",
       .args = {"--show", "batch", "gpu-boost 90", "gpu-restore"},
       .after = {{Node::gpu_boost, "60\n"}},
       .out =
           "= 2: wrote \"90\"\n" + gpu_node +
           "\t\"90\\n\"\nrestore GPU: " + "apply_value(0xFFFFFFFF, " +
           "0, 148, false) = 2: wrote \"60\" (the value this run captured at its first request)\n" +
           gpu_node + "\t\"60\\n\"\n"},
      {.name = "show_after_a_refused_request",
       .args = {"--show", "raw", stale(50), "4", "38"},
       .exit_status = 1,
       .out = own_path(Node::cpu4) + "\t\"0\\n\"\n",
       .err = "= -1: refused: stale stamp\n"},
      // A restore with no request of its run to the GPU before it would write
      // back what the node holds now: it is not sent.
      {.name = "gpu_restore_alone_is_not_sent",
       .args = {"gpu-restore"},
       .before = {{Node::gpu_boost, "75\n"}},
       .after = {{Node::gpu_boost, "75\n"}},
       .exit_status = 1,
       .err = "restore GPU: not sent: no request of this run went to the GPU before it"},
      {.name = "gpu_restore_with_no_gpu_node_is_not_sent",
       .args = {"gpu-restore"},
       .before = {{Node::gpu_boost, std::nullopt}},
       .exit_status = 1,
       .err = "restore GPU: not sent: no request of this run went to the GPU before it"},
      {.name = "task_boost",
       .args = {"task-boost", "1234"},
       .after = {{Node::high_cpu_util_boost, "1234 2"}},
       .out = ", 44, false) = 6: wrote \"1234 2\""},
      {.name = "task_boost_highest_thread_id",
       .args = {"task-boost", "32767"},
       .after = {{Node::high_cpu_util_boost, "32767 2"}},
       .out = "wrote \"32767 2\""},
      {.name = "task_boost_release",
       .args = {"task-boost", "1234", "--release"},
       .after = {{Node::high_cpu_util_boost, "1234 0"}},
       .out = ", 44, true) = 6: wrote \"1234 0\""},
      {.name = "low_latency",
       .args = {"low-latency", "99"},
       .after = {{Node::low_latency_boost, "99 1"}},
       .out = ", 64, false) = 4: wrote \"99 1\""},
      {.name = "low_latency_release",
       .args = {"low-latency", "--release", "99"},
       .after = {{Node::low_latency_boost, "99 0"}},
       .out = "release low latency of thread 99"},
      {.name = "pipeline",
       .args = {"pipeline", "7"},
       .after = {{Node::thread_pipeline, "7 1\n"}},
       .out = ", 167, false) = 3: wrote \"7 1\""},
      {.name = "pipeline_release",
       .args = {"pipeline", "7", "--release"},
       .after = {{Node::thread_pipeline, "7 0\n"}},
       .out = ", 167, true) = 3"},
      {.name = "double_dash_before_an_argument",
       .args = {"cpu-boost", "4", "--", "-7"},
       .after = {{Node::cpu4, "-7"}},
       .out = "wrote \"-7\""},
      {.name = "negative_value_without_a_double_dash",
       .args = {"cpu-boost", "4", "-7"},
       .after = {{Node::cpu4, "-7"}},
       .out = "wrote \"-7\""},
      // A batch sends its CPU sets and its raw requests in order; its CPU
      // set of two makes two lines.
      {.name = "batch_of_a_cpu_set_and_a_thread_request",
       .args = {"batch", "cpu-boost 2-3 40", "pipeline 7 --release"},
       .after = {{Node::cpu2, "40"}, {Node::cpu3, "40"}, {Node::thread_pipeline, "7 0\n"}},
       .out = "raise CPU 3 boost to 40: apply_value(0x"},
      {.name = "double_dash_after_a_flag",
       .args = {"pipeline", "--release", "--", "7"},
       .after = {{Node::thread_pipeline, "7 0\n"}},
       .out = ", 167, true) = 3"},
      {.name = "same_subcommand_twice_in_one_batch",
       .args = {"batch", "cpu-boost 1 10", "cpu-boost 2 20"},
       .after = {{Node::cpu1, "10"}, {Node::cpu2, "20"}},
       .out = "raise CPU 2 boost to 20"},
      {.name = "one_failure_fails_the_batch",
       .args = {"batch", "cpu-boost 1 10", "raw " + stale(20) + " 2 38"},
       .after = {{Node::cpu1, "10"}},
       .exit_status = 1,
       .out = "raise CPU 1 boost to 10",
       .err = "refused: stale stamp"},
      {.name = "raw_stale_stamp_is_refused_on_a_value_node",
       .args = {"raw", stale(50), "4", "38"},
       .exit_status = 1,
       .err = "= -1: refused: stale stamp"},
      {.name = "raw_stale_stamp_is_refused_on_the_gpu",
       .args = {"raw", stale(90), "0", "148"},
       .exit_status = 1,
       .err = "= -1: refused: stale stamp"},
      {.name = "raw_payload_zero_is_refused",
       .args = {"raw", stale(0), "4", "38"},
       .exit_status = 1,
       .err = "= -1: refused: payload 0"},
      {.name = "raw_stale_stamp_writes_thread_id_zero",
       .args = {"raw", stale(1234), "0", "44"},
       .after = {{Node::high_cpu_util_boost, "0 2\n"}},
       .out = "= 3: wrote \"0 2\" (stale stamp: thread id written as 0)"},
      {.name = "raw_stale_stamp_on_low_latency",
       .args = {"raw", stale(1234), "0", "64"},
       .after = {{Node::low_latency_boost, "0 1\n"}},
       .out = "thread id written as 0"},
      {.name = "raw_release_needs_no_stamp",
       .args = {"raw", stale(1234), "0", "167", "--release"},
       .after = {{Node::thread_pipeline, "1234 0"}},
       .out = ", 167, true) = 6: wrote \"1234 0\""},
      // raw sends a payload as the library reads it: bits 15..0, signed.
      {.name = "raw_payload_0x8000_on_a_thread_node",
       .args = {"raw", "0x00008000", "0", "44", "--release"},
       .after = {{Node::high_cpu_util_boost, "4294934528 0"}},
       .out = "= 12: wrote \"4294934528 0\""},
      {.name = "raw_minus_one_on_a_thread_node",
       .args = {"raw", "-1", "0", "64", "--release"},
       .after = {{Node::low_latency_boost, "4294967295 0"}},
       .out = "wrote \"4294967295 0\""},
      {.name = "raw_minus_one_resets_a_cpu",
       .args = {"raw", "-1", "6", "38"},
       .before = {{Node::cpu6, ""}},
       .after = {{Node::cpu6, "0"}},
       .out = ") = 1: wrote \"0\""},
      {.name = "raw_all_ones_in_hex_resets_a_cpu",
       .args = {"raw", "0xFFFFFFFF", "6", "38"},
       .before = {{Node::cpu6, ""}},
       .after = {{Node::cpu6, "0"}},
       .out = ") = 1"},
      {.name = "raw_any_cpu_number",
       .args = {"raw", "-1", "9", "38"},
       .exit_status = 1,
       .err = "apply_value(0xFFFFFFFF, 9, 38, false) = -1: refused: CPU number outside 0-7"},
      {.name = "raw_negative_cpu_number",
       .args = {"raw", "-1", "-1", "38"},
       .exit_status = 1,
       .err = "(0xFFFFFFFF, -1, 38, false) = -1"},
      {.name = "raw_code_without_a_node",
       .args = {"raw", "1", "0", "23"},
       .exit_status = 1,
       .err = "refused: code 23 names no node"},
      {.name = "raw_unknown_code",
       .args = {"raw", "1", "0", "39"},
       .exit_status = 1,
       .err = "refused: no node has code 39"},
      {.name = "missing_node",
       .args = {"cpu-boost", "5", "50"},
       .before = {{Node::cpu5, std::nullopt}},
       .exit_status = 1,
       .err = "/cpu5/cpufreq/drem/boost: No such file or directory"},
      {.name = "missing_thread_node",
       .args = {"pipeline", "7"},
       .before = {{Node::thread_pipeline, std::nullopt}},
       .exit_status = 1,
       .err = "sched_pipeline: No such file or directory"},
  };
}

// The last argument makes the test names from the rows. GoogleTest needs those names to be unique
// within the suite and made of letters, digits and underscores, so a new row needs a name of that
// form.
INSTANTIATE_TEST_SUITE_P(Sandbox, Request, ::testing::ValuesIn(request_rows()), RowName());

// A batch with no arguments reads its requests from standard input, one a
// line, skipping empty lines and comments: a GPU raise and its restore.
TEST(BatchFromStandardInput, SendsEachLineInOrder) {
  const Sandbox sandbox;
  // A directory apart from the sandbox, so the request file is not part of the device tree under
  // test.
  const TempDir temp;
  const std::string input = (temp.path() / "requests").string();
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before it is opened for reading below. The indented last line also checks that
  // leading spaces are accepted.
  std::ofstream(input) << "gpu-boost 90\n# the restore writes back what the raise captured\n\n"
                          "  gpu-restore\n";
  const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  // ASSERT leaves the test here, so an invalid descriptor is never handed to the program as its
  // standard input.
  ASSERT_GE(fd, 0);
  const ProgramRun run =
      run_program_onto(vanto_ctl, {"--root", sandbox.dir(), "--show", "batch"}, {.in = fd});
  // The run has ended by now and its result is held in run, so the descriptor is no longer needed;
  // closing it before the checks keeps it from leaking whatever they find.
  close(fd);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string gpu_node = own_path(Node::gpu_boost);
  // The match spans three lines on purpose: the raise's result, the node as --show prints it, then
  // the start of the restore. It holds only if the node was read between the two requests, while
  // it still had "90\n".
  EXPECT_NE(run.out.find("= 2: wrote \"90\"\n" + gpu_node + "\t\"90\\n\"\nrestore GPU: "),
            std::string::npos)
      << run.out;
  // Two requests make two result lines, and --show adds a node line after each, which gives 4. The
  // comment and the empty line of the input must add none.
  EXPECT_EQ(line_count(run.out), 4U) << run.out;
  // Nothing is listed as changed because the restore writes "60" over "90\n", which leaves "60\n",
  // the GPU node's text at boot.
  expect_nodes(sandbox, {});
}

}  // namespace
}  // namespace vanto::testing
