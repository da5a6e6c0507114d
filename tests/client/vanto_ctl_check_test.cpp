// SPDX-License-Identifier: Apache-2.0
// vanto-ctl check end to end: one line per node, then the domain, the stamp and
// the summary, in text and in JSON, over a sandbox that nothing is written to.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "vanto_ctl_harness.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// ---- check ------------------------------------------------------------------

struct CheckRow {
  const char* name;
  // Nothing when the system lacks a kernel file the row needs.
  std::function<std::optional<std::vector<NodeSetup>>()> setup;
  // A row has at most one failing node; every other node's line must then start with "ok".
  std::optional<Node> failing;  // the node whose line says FAIL; nothing: all pass
  // Just that one line is searched for this text. The remaining nodes are held to their "ok: " or
  // "FAIL: " prefix.
  std::string said;             // part of the GPU's line, or of the failing node's
};

class Check : public ::testing::TestWithParam<CheckRow> {};

// One line per node, then domain, stamp and summary, exit 0 only when all pass;
// and nothing is written or created, whatever the nodes are.
TEST_P(Check, ReportsEachNodeAndWritesNothing) {
  const CheckRow& row = GetParam();
  // The setup is a function and not a ready list because it may have to look for a kernel file on
  // the running system. It is called here, so that a missing file skips the one row.
  const std::optional<std::vector<NodeSetup>> setups = row.setup();
  if (!setups) {
    GTEST_SKIP() << "this system has no kernel file for " << row.name;
  }
  const Sandbox sandbox;
  set_up(sandbox, *setups);
  // The snapshot is taken after the row's setup and before the run, so a difference at the end can
  // come only from the program.
  const auto before = tree(sandbox.dir());

  const ProgramRun run = sandbox.ctl({"check"});

  EXPECT_EQ(run.exit_status, row.failing ? 1 : 0) << run.out << run.err;
  // A failing node is a finding of the report and belongs on standard output; standard error stays
  // empty even when the exit status is 1.
  EXPECT_EQ(run.err, "");
  // A line per node, then the domain, the stamp and the summary.
  EXPECT_EQ(line_count(run.out), node_count + 3) << run.out;
  for (const Node node : all_nodes) {
    const std::optional<std::string> line = line_starting(run.out, own_path(node) + "\t");
    ASSERT_TRUE(line) << run.out;
    // An empty optional equals no node, so in a passing row this is false for all of them.
    const bool fails = row.failing == node;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(line->rfind(own_path(node) + (fails ? "\tFAIL: " : "\tok: "), 0), 0U) << *line;
    // In a failing row the text is sought in the failing node's line, in a passing row in the
    // GPU's. For missing_node that is cpu3's line, and the GPU's is not searched.
    if (fails || (!row.failing && node == Node::gpu_boost)) {
      EXPECT_NE(line->find(row.said), std::string::npos) << *line;
    }
  }
  // The stamp is checked apart from the nodes, so this line is the same in the failing rows.
  EXPECT_EQ(line_starting(run.out, "stamp\t"),
            "stamp\tok: a fresh stamp of this build passes the library's get_tid");
  EXPECT_EQ(tree(sandbox.dir()), before);
}

using Setups = std::optional<std::vector<NodeSetup>>;

Setups gpu_text(const std::string& text) { return std::vector{holding(Node::gpu_boost, text)}; }

// The node as a symlink to a kernel file, when the system has one.
Setups link_to_kernel_file(Node node, const std::optional<std::string>& target) {
  // An absent kernel file is passed on as an empty optional, which the test reads as a reason to
  // skip.
  return target ? Setups(std::vector{link_at(node, *target)}) : std::nullopt;
}

INSTANTIATE_TEST_SUITE_P(
    Sandbox, Check,
    ::testing::Values(
        CheckRow{
            .name = "new_sandbox",
            .setup = [] { return Setups(std::vector<NodeSetup>{}); },
            .failing = std::nullopt,
            .said = "ok: ready for the library: opens for writing, reads \"60\\n\", the number 60"},
        CheckRow{.name = "missing_node",
                 .setup = [] { return Setups(std::vector{missing(Node::cpu3)}); },
                 .failing = Node::cpu3,
                 .said = "FAIL: not ready for the library: missing; exists up to "
                         "/sys/devices/system/cpu/cpu3/cpufreq/drem"},
        CheckRow{
            .name = "directory_node",
            .setup = [] { return Setups(std::vector{directory_at(Node::low_latency_boost)}); },
            .failing = Node::low_latency_boost,
            .said =
                "FAIL: not ready for the library: a directory, not a regular file as a node is"},
        CheckRow{
            .name = "fifo_node",
            .setup = [] { return Setups(std::vector{fifo_at(Node::cpu6)}); },
            .failing = Node::cpu6,
            .said = "FAIL: not ready for the library: a FIFO, not a regular file as a node is"},
        // A node that links to a device is not opened at all, for writing or
        // for reading: the check says what it found instead.
        CheckRow{.name = "link_to_a_character_device",
                 .setup = [] { return Setups(std::vector{link_at(Node::gpu_boost, "/dev/null")}); },
                 .failing = Node::gpu_boost,
                 .said = "FAIL: not ready for the library: a character device, not a regular file "
                         "as a node is"},
        CheckRow{
            .name = "read_only_node",
            .setup =
                [] { return link_to_kernel_file(Node::thread_pipeline, read_only_kernel_file()); },
            .failing = Node::thread_pipeline,
            .said =
                "FAIL: not ready for the library: cannot be opened for writing: Permission denied"},
        CheckRow{
            .name = "unreadable_gpu",
            .setup = [] { return link_to_kernel_file(Node::gpu_boost, write_only_kernel_file()); },
            .failing = Node::gpu_boost,
            .said = "cannot be read: unreadable: Permission denied"},
        CheckRow{.name = "gpu_not_a_number",
                 .setup = [] { return gpu_text("fast\n"); },
                 .failing = Node::gpu_boost,
                 .said = "reads \"fast\\n\", which is not a number: the capture would fail"},
        CheckRow{.name = "gpu_empty",
                 .setup = [] { return gpu_text(""); },
                 .failing = Node::gpu_boost,
                 .said = "not a number"},
        CheckRow{.name = "gpu_sign_alone",
                 .setup = [] { return gpu_text("- 5"); },
                 .failing = Node::gpu_boost,
                 .said = "not a number"},
        CheckRow{.name = "gpu_above_int32",
                 .setup = [] { return gpu_text("2147483648"); },
                 .failing = Node::gpu_boost,
                 .said = "not a number"},
        CheckRow{.name = "gpu_space_sign_and_tail",
                 .setup = [] { return gpu_text(" \t\n-7 kHz\n"); },
                 .failing = std::nullopt,
                 .said = "the number -7"},
        CheckRow{.name = "gpu_plus_sign",
                 .setup = [] { return gpu_text("+15"); },
                 .failing = std::nullopt,
                 .said = "the number 15"},
        CheckRow{.name = "gpu_int32_max",
                 .setup = [] { return gpu_text("2147483647\n"); },
                 .failing = std::nullopt,
                 .said = "the number 2147483647"},
        CheckRow{.name = "gpu_int32_min",
                 .setup = [] { return gpu_text("-2147483648"); },
                 .failing = std::nullopt,
                 .said = "the number -2147483648"},
        // The capture keeps the first 149 bytes of what it reads; a number that runs on
        // past them is none.
        CheckRow{.name = "gpu_digit_within_the_capture",
                 .setup = [] { return gpu_text(std::string(148, ' ') + "5"); },
                 .failing = std::nullopt,
                 .said = "the number 5"},
        CheckRow{.name = "gpu_digit_past_the_capture",
                 .setup = [] { return gpu_text(std::string(149, ' ') + "5"); },
                 .failing = Node::gpu_boost,
                 .said = "not a number"},
        CheckRow{.name = "gpu_number_cut_by_the_capture",
                 .setup = [] { return gpu_text(std::string(145, ' ') + "12345"); },
                 .failing = Node::gpu_boost,
                 .said = ", which is not a number: the capture would fail"}),
    RowName());

TEST(Check, JsonGivesTheSameReport) {
  const Sandbox sandbox;
  set_up(sandbox, {missing(Node::cpu3), holding(Node::gpu_boost, "75\n")});
  const ProgramRun run = sandbox.ctl({"check", "--json"});
  EXPECT_EQ(run.exit_status, 1);
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document.at("ok"), false);
  EXPECT_EQ(document.at("stamp").at("passes"), true);
  ASSERT_EQ(document.at("nodes").size(), node_count);
  const nlohmann::json& cpu3 = document.at("nodes").at(3);
  EXPECT_EQ(cpu3.at("node"), own_path(Node::cpu3));
  EXPECT_EQ(cpu3.at("path"), sandbox.path(Node::cpu3).string());
  EXPECT_EQ(cpu3.at("exists"), false);
  EXPECT_EQ(cpu3.at("opens_for_writing"), false);
  EXPECT_EQ(cpu3.at("ok"), false);
  EXPECT_EQ(cpu3.at("problem"), "missing; exists up to /sys/devices/system/cpu/cpu3/cpufreq/drem");
  EXPECT_EQ(cpu3.at("exists_up_to"), "/sys/devices/system/cpu/cpu3/cpufreq/drem");
  const nlohmann::json& gpu = document.at("nodes").at(8);
  EXPECT_EQ(gpu.at("node"), own_path(Node::gpu_boost));
  EXPECT_EQ(gpu.at("opens_for_writing"), true);
  EXPECT_EQ(gpu.at("reads"), true);
  EXPECT_EQ(gpu.at("text"), "75\n");
  EXPECT_EQ(gpu.at("number"), 75);
  EXPECT_EQ(gpu.at("ok"), true);
}

// Every line of the report is one line, whatever bytes a path holds: a node
// that links to a file named like a summary line forges none.
TEST(Check, APathThatSpellsASummaryLineForgesNone) {
  const Sandbox sandbox;
  const std::string forged = sandbox.dir() + "/x\nsummary\tok: 12 of 12 nodes ready\x1b[2J";
  { std::ofstream(forged) << "0\n"; }
  set_up(sandbox, {link_at(Node::thread_pipeline, forged)});

  const ProgramRun run = sandbox.ctl({"check"});

  EXPECT_EQ(line_count(run.out), node_count + 3) << run.out;
  EXPECT_NE(run.out.find("\treal /x\\nsummary\\tok: 12 of 12 nodes ready\\x1B[2J"),
            std::string::npos)
      << run.out;
  const std::vector<std::string> lines = split(run.out, '\n');
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.at(lines.size() - 2),
            "summary\tok: 12 of 12 nodes ready for the library, the stamp passes; 12 of 12 "
            "differ from the kit");
}

// vanto-node-check is the same check, linked to the library: over one sandbox
// it prints the same lines, and the same JSON document but for the library's
// file, which each program learns its own way.
TEST(Check, VantoNodeCheckGivesTheSameReport) {
  const Sandbox sandbox;
  set_up(sandbox, {missing(Node::cpu3), fifo_at(Node::cpu6), holding(Node::gpu_boost, "fast\n")});

  const ProgramRun ctl = sandbox.ctl({"check"});
  const ProgramRun node_check = run_program(VANTO_NODE_CHECK, {"--root", sandbox.dir()});

  EXPECT_EQ(node_check.exit_status, 1);
  EXPECT_EQ(ctl.exit_status, 1);
  EXPECT_EQ(node_check.out, ctl.out);
  EXPECT_EQ(node_check.err, "");

  nlohmann::json ctl_json = nlohmann::json::parse(sandbox.ctl({"check", "--json"}).out);
  nlohmann::json node_check_json =
      nlohmann::json::parse(run_program(VANTO_NODE_CHECK, {"--root", sandbox.dir(), "--json"}).out);
  EXPECT_EQ(node_check_json.at("library").at("file"), "libzel-vanto-secure.so");
  ctl_json.erase("library");
  node_check_json.erase("library");
  EXPECT_EQ(node_check_json, ctl_json);
}

TEST(Check, AStampTheLoadedLibraryRefusesFails) {
  const Sandbox sandbox;
  // The sandbox is new and its nodes pass, so the stamp alone brings the exit status to 1.
  // --library stands before the subcommand because it is an option of vanto-ctl itself.
  const ProgramRun run = sandbox.ctl({"--library", VANTO_STAND_IN_LIBRARY, "check"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(line_starting(run.out, "stamp\t"),
            "stamp\tFAIL: a fresh stamp of this build fails the library's get_tid: the library "
            "checks another access constant than this build mints with");
}

}  // namespace
}  // namespace vanto::testing
