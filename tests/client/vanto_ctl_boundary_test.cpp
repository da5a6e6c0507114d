// SPDX-License-Identifier: Apache-2.0
// Every ranged argument of vanto-ctl at the edges of its range: one below the
// lowest, the lowest, the highest and one above, and VALUE around its hole at
// 0. A number inside goes out as given (the node holds its exact bytes, or the
// request's line echoes it); one outside is refused with exit status 2 and
// nothing changed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "vanto_ctl_harness.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// One run of vanto-ctl and what it must leave behind. The expected exit status picks how the row
// is judged: 2 asks for a single line of error and an untouched sandbox, while 0 and 1 ask for the
// request's line and the node texts given in the row. The tables use designated initializers,
// which C++ accepts only in declaration order, so moving a field here breaks them.
struct BoundaryRow {
  // Letters, digits and underscores, the characters GoogleTest takes in the name of a
  // parameterized test, which is why -1 is spelled minus_1.
  const char* name;
  // The subcommand and its arguments as text, so that a row can pass a number too large for its
  // range, such as 32768 or 4294967296.
  std::vector<std::string> args;
  // Refused: part of the one line on standard error. Sent: part of the
  // request's line, on standard output or error.
  std::string line;
  // Used where the request writes a single character. A write replaces the first bytes of a node
  // and leaves the rest, so a node emptied first ends as exactly "0" in reset_0, with no tail of
  // older text behind it.
  std::optional<NodeText> before{};   // set after `sandbox init`
  // The exact bytes afterwards, which can be more than the request wrote: gpu_minus_1 writes "-1"
  // and the node then holds "-1\n". Left out when no node may change, as in the stamp rows.
  std::optional<NodeText> written{};  // every other node keeps its text
  // Stays 0 for a request that succeeds. The raw rows that the library answers with -1 expect 1,
  // which is not a refusal by vanto-ctl: the request was sent, its line is still looked for, and
  // no node may change.
  int exit_status = 0;
};

// The test branches on this status as well as expecting it. A number outside its range ends in it,
// and so does a boost VALUE of 0.
constexpr int refused = 2;

// Holds no state: each row makes its own sandbox in the test body, so text written by one row
// cannot reach the next.
class Boundary : public ::testing::TestWithParam<BoundaryRow> {};

// Prepares the node, takes a snapshot, runs the program and judges the result by the expected
// status. For boost_8 that means status 2, nothing on standard output, one error line with "CPU: 8
// is out of range" and the same tree as before. For boost_7 it means status 0, the line "raise CPU
// 7 boost to 50", and cpu7 holding "50" while the other nodes keep their text.
TEST_P(Boundary, InsideGoesOutAsGivenOutsideIsRefusedAndChangesNothing) {
  const BoundaryRow& row = GetParam();
  const Sandbox sandbox;
  if (row.before) {
    sandbox.put(row.before->node, row.before->text);
  }
  // Taken after the row's own preparation, which would otherwise count as a change made by the
  // program.
  const auto before = tree(sandbox.dir());
  const ProgramRun run = sandbox.ctl(row.args);
  // EXPECT does not stop the test, so the checks below still run after a wrong status; the
  // program's output is attached to explain it.
  EXPECT_EQ(run.exit_status, row.exit_status) << run.out << run.err;
  // Chosen by the status the row expects, not by the one the run returned, so a run that accepts a
  // forbidden number still has to face the refusal checks.
  if (row.exit_status == refused) {
    EXPECT_EQ(run.out, "");
    // A refusal is one message and no more; usage text printed after it would fail here.
    EXPECT_EQ(line_count(run.err), 1U) << run.err;
    EXPECT_NE(run.err.find(row.line), std::string::npos) << run.err;
    // Compares the whole snapshot, since a refused row names no node to look at.
    EXPECT_EQ(tree(sandbox.dir()), before);
    return;
  }
  // The streams are joined because the line may be on either, and the search accepts it anywhere
  // in them. The ends of the expected texts keep it strict: the closing quote in wrote "1" rules
  // out 10, and the newline in "8000\n" pins those digits to the end of the printed line.
  EXPECT_NE((run.out + run.err).find(row.line), std::string::npos) << run.out << run.err;
  // Lists the node texts the row names. It stays empty for the stamp rows and for the raw rows
  // that expect 1, so the final check then asks that the nodes kept their first text.
  std::vector<NodeText> expected;
  // The written text goes in ahead of the one set before the run. Rows that have both name the
  // same node in both, so for reset_0 the list holds cpu0 with "0" first and with "" after it.
  if (row.written) {
    expected.push_back(*row.written);
  }
  if (row.before) {
    expected.push_back(*row.before);
  }
  expect_nodes(sandbox, expected);
}

// CPU numbers run from 0 to 7, tried through both commands that take one. The boost rows hold
// VALUE at 50, so that only the CPU can be at fault. Those two characters cover the node's old
// text, while a reset writes the single character 0 and so starts from an emptied node. The -1
// rows also show that a leading minus is read as part of a number and not as an option, since the
// message names CPU.
INSTANTIATE_TEST_SUITE_P(Cpu, Boundary,
                         ::testing::Values(BoundaryRow{.name = "boost_minus_1",
                                                       .args = {"cpu-boost", "-1", "50"},
                                                       .line = "CPU: -1 is out of range",
                                                       .exit_status = refused},
                                           BoundaryRow{.name = "boost_0",
                                                       .args = {"cpu-boost", "0", "50"},
                                                       .line = "raise CPU 0 boost to 50",
                                                       .written = NodeText{Node::cpu0, "50"}},
                                           BoundaryRow{.name = "boost_7",
                                                       .args = {"cpu-boost", "7", "50"},
                                                       .line = "raise CPU 7 boost to 50",
                                                       .written = NodeText{Node::cpu7, "50"}},
                                           BoundaryRow{.name = "boost_8",
                                                       .args = {"cpu-boost", "8", "50"},
                                                       .line = "CPU: 8 is out of range",
                                                       .exit_status = refused},
                                           BoundaryRow{.name = "reset_minus_1",
                                                       .args = {"cpu-reset", "-1"},
                                                       .line = "CPU: -1 is out of range",
                                                       .exit_status = refused},
                                           BoundaryRow{.name = "reset_0",
                                                       .args = {"cpu-reset", "0"},
                                                       .line = "reset CPU 0 boost",
                                                       .before = NodeText{Node::cpu0, ""},
                                                       .written = NodeText{Node::cpu0, "0"}},
                                           BoundaryRow{.name = "reset_7",
                                                       .args = {"cpu-reset", "7"},
                                                       .line = "reset CPU 7 boost",
                                                       .before = NodeText{Node::cpu7, ""},
                                                       .written = NodeText{Node::cpu7, "0"}},
                                           BoundaryRow{.name = "reset_8",
                                                       .args = {"cpu-reset", "8"},
                                                       .line = "CPU: 8 is out of range",
                                                       .exit_status = refused}),
                         RowName());

// VALUE has the range of a signed 16-bit number, -32768 to 32767, with 0 cut out. Zero gets a
// message of its own but the same status 2, and its neighbours -1 and 1 must go through. The texts
// left behind differ by node: "-1" is all that cpu2 holds afterwards, but gpu_boost keeps its
// third byte and reads "-1\n"; writing "1" there replaces just the first byte and gives "10\n".
// The five- and six-character numbers cover the old text entirely.
INSTANTIATE_TEST_SUITE_P(
    Value, Boundary,
    ::testing::Values(BoundaryRow{.name = "cpu_minus_32769",
                                  .args = {"cpu-boost", "2", "-32769"},
                                  .line = "VALUE: -32769 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "cpu_minus_32768",
                                  .args = {"cpu-boost", "2", "-32768"},
                                  .line = "wrote \"-32768\"",
                                  .written = NodeText{Node::cpu2, "-32768"}},
                      BoundaryRow{.name = "cpu_minus_1",
                                  .args = {"cpu-boost", "2", "-1"},
                                  .line = "wrote \"-1\"",
                                  .written = NodeText{Node::cpu2, "-1"}},
                      BoundaryRow{.name = "cpu_0",
                                  .args = {"cpu-boost", "2", "0"},
                                  .line = "VALUE: the library refuses 0",
                                  .exit_status = refused},
                      BoundaryRow{.name = "cpu_1",
                                  .args = {"cpu-boost", "2", "1"},
                                  .line = "wrote \"1\"",
                                  .before = NodeText{Node::cpu2, ""},
                                  .written = NodeText{Node::cpu2, "1"}},
                      BoundaryRow{.name = "cpu_32767",
                                  .args = {"cpu-boost", "2", "32767"},
                                  .line = "wrote \"32767\"",
                                  .written = NodeText{Node::cpu2, "32767"}},
                      BoundaryRow{.name = "cpu_32768",
                                  .args = {"cpu-boost", "2", "32768"},
                                  .line = "VALUE: 32768 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "gpu_minus_32769",
                                  .args = {"gpu-boost", "-32769"},
                                  .line = "VALUE: -32769 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "gpu_minus_32768",
                                  .args = {"gpu-boost", "-32768"},
                                  .line = "wrote \"-32768\"",
                                  .written = NodeText{Node::gpu_boost, "-32768"}},
                      BoundaryRow{.name = "gpu_minus_1",
                                  .args = {"gpu-boost", "-1"},
                                  .line = "wrote \"-1\"",
                                  .written = NodeText{Node::gpu_boost, "-1\n"}},
                      BoundaryRow{.name = "gpu_0",
                                  .args = {"gpu-boost", "0"},
                                  .line = "VALUE: the library refuses 0",
                                  .exit_status = refused},
                      BoundaryRow{.name = "gpu_1",
                                  .args = {"gpu-boost", "1"},
                                  .line = "wrote \"1\"",
                                  .written = NodeText{Node::gpu_boost, "10\n"}},
                      BoundaryRow{.name = "gpu_32767",
                                  .args = {"gpu-boost", "32767"},
                                  .line = "wrote \"32767\"",
                                  .written = NodeText{Node::gpu_boost, "32767"}},
                      BoundaryRow{.name = "gpu_32768",
                                  .args = {"gpu-boost", "32768"},
                                  .line = "VALUE: 32768 is out of range",
                                  .exit_status = refused}),
    RowName());

// A TID runs from 1 to 32767, so 0 gets the ordinary range message here, unlike a VALUE of 0. The
// commands write the TID, a space and a fixed second number: 2 for task-boost, 1 for low-latency
// and pipeline. With TID 1 that makes three characters, such as "1 2", and the newline of the old
// text survives as the fourth. "32767 2" has seven and covers it, so that row expects no newline.
INSTANTIATE_TEST_SUITE_P(
    Tid, Boundary,
    ::testing::Values(BoundaryRow{.name = "task_boost_0",
                                  .args = {"task-boost", "0"},
                                  .line = "TID: 0 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "task_boost_1",
                                  .args = {"task-boost", "1"},
                                  .line = "wrote \"1 2\"",
                                  .written = NodeText{Node::high_cpu_util_boost, "1 2\n"}},
                      BoundaryRow{.name = "task_boost_32767",
                                  .args = {"task-boost", "32767"},
                                  .line = "wrote \"32767 2\"",
                                  .written = NodeText{Node::high_cpu_util_boost, "32767 2"}},
                      BoundaryRow{.name = "task_boost_32768",
                                  .args = {"task-boost", "32768"},
                                  .line = "TID: 32768 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "low_latency_0",
                                  .args = {"low-latency", "0"},
                                  .line = "TID: 0 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "low_latency_1",
                                  .args = {"low-latency", "1"},
                                  .line = "wrote \"1 1\"",
                                  .written = NodeText{Node::low_latency_boost, "1 1\n"}},
                      BoundaryRow{.name = "low_latency_32767",
                                  .args = {"low-latency", "32767"},
                                  .line = "wrote \"32767 1\"",
                                  .written = NodeText{Node::low_latency_boost, "32767 1"}},
                      BoundaryRow{.name = "low_latency_32768",
                                  .args = {"low-latency", "32768"},
                                  .line = "TID: 32768 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "pipeline_0",
                                  .args = {"pipeline", "0"},
                                  .line = "TID: 0 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "pipeline_1",
                                  .args = {"pipeline", "1"},
                                  .line = "wrote \"1 1\"",
                                  .written = NodeText{Node::thread_pipeline, "1 1\n"}},
                      BoundaryRow{.name = "pipeline_32767",
                                  .args = {"pipeline", "32767"},
                                  .line = "wrote \"32767 1\"",
                                  .written = NodeText{Node::thread_pipeline, "32767 1"}},
                      BoundaryRow{.name = "pipeline_32768",
                                  .args = {"pipeline", "32768"},
                                  .line = "TID: 32768 is out of range",
                                  .exit_status = refused}),
    RowName());

// raw sends its numbers unchecked: the library's line echoes each as given.
INSTANTIATE_TEST_SUITE_P(
    Raw, Boundary,
    ::testing::Values(BoundaryRow{.name = "value_minus_2147483649",
                                  .args = {"raw", "-2147483649", "0", "38"},
                                  .line = "VALUE: -2147483649 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "value_minus_2147483648",
                                  .args = {"raw", "-2147483648", "0", "38"},
                                  .line = "apply_value(0x80000000, 0, 38, false) = -1",
                                  .exit_status = 1},
                      BoundaryRow{.name = "value_0xFFFFFFFF",
                                  .args = {"raw", "4294967295", "6", "38"},
                                  .line = "apply_value(0xFFFFFFFF, 6, 38, false) = 1: wrote \"0\"",
                                  .before = NodeText{Node::cpu6, ""},
                                  .written = NodeText{Node::cpu6, "0"}},
                      BoundaryRow{.name = "value_4294967296",
                                  .args = {"raw", "4294967296", "6", "38"},
                                  .line = "VALUE: 4294967296 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "cpu_minus_32769",
                                  .args = {"raw", "-1", "-32769", "38"},
                                  .line = "CPU: -32769 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "cpu_minus_32768",
                                  .args = {"raw", "-1", "-32768", "38"},
                                  .line = "apply_value(0xFFFFFFFF, -32768, 38, false) = -1",
                                  .exit_status = 1},
                      BoundaryRow{.name = "cpu_32767",
                                  .args = {"raw", "-1", "32767", "38"},
                                  .line = "apply_value(0xFFFFFFFF, 32767, 38, false) = -1",
                                  .exit_status = 1},
                      BoundaryRow{.name = "cpu_32768",
                                  .args = {"raw", "-1", "32768", "38"},
                                  .line = "CPU: 32768 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "code_minus_32769",
                                  .args = {"raw", "-1", "0", "-32769"},
                                  .line = "CODE: -32769 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{.name = "code_minus_32768",
                                  .args = {"raw", "-1", "0", "-32768"},
                                  .line = "apply_value(0xFFFFFFFF, 0, -32768, false) = -1",
                                  .exit_status = 1},
                      BoundaryRow{.name = "code_32767",
                                  .args = {"raw", "-1", "0", "32767"},
                                  .line = "apply_value(0xFFFFFFFF, 0, 32767, false) = -1",
                                  .exit_status = 1},
                      BoundaryRow{.name = "code_32768",
                                  .args = {"raw", "-1", "0", "32768"},
                                  .line = "CODE: 32768 is out of range",
                                  .exit_status = refused}),
    RowName());

// The printed value carries the payload in its low 16 bits.
INSTANTIATE_TEST_SUITE_P(
    StampPayload, Boundary,
    ::testing::Values(BoundaryRow{.name = "minus_32769",
                                  .args = {"stamp", "-32769"},
                                  .line = "PAYLOAD: -32769 is out of range",
                                  .exit_status = refused},
                      BoundaryRow{
                          .name = "minus_32768", .args = {"stamp", "-32768"}, .line = "8000\n"},
                      BoundaryRow{.name = "65535", .args = {"stamp", "65535"}, .line = "FFFF\n"},
                      BoundaryRow{.name = "65536",
                                  .args = {"stamp", "65536"},
                                  .line = "PAYLOAD: 65536 is out of range",
                                  .exit_status = refused}),
    RowName());

}  // namespace
}  // namespace vanto::testing
