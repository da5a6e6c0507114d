// SPDX-License-Identifier: Apache-2.0
// vanto-ctl status: what every node holds now, printed by the same printer as
// sandbox show, a write-only node reported as such and never opened, and a
// summary line at the end, as check has.
#include <sys/stat.h>

#include <gtest/gtest.h>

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

struct StatusRow {
  const char* name;
  std::vector<NodeSetup> setup;
  std::optional<mode_t> cpu2_mode;  // chmod of CPU 2's node
  int exit_status;
  Node node;            // the node whose line is checked
  std::string said;     // what its line says after the tab
  std::string state;    // its JSON "state"
  std::string summary;  // the summary line after its tab
};

class Status : public ::testing::TestWithParam<StatusRow> {};

const std::string all_shown = "ok: 12 of 12 nodes read or write-only";

TEST_P(Status, PrintsWhatEachNodeHoldsAsSandboxShowDoes) {
  const StatusRow& row = GetParam();
  const Sandbox sandbox;
  set_up(sandbox, row.setup);
  if (row.cpu2_mode) {
    ASSERT_EQ(chmod(sandbox.path(Node::cpu2).c_str(), *row.cpu2_mode), 0);
  }
  const auto before = tree(sandbox.dir());

  const ProgramRun run = sandbox.ctl({"status"});

  EXPECT_EQ(run.exit_status, row.exit_status) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(line_count(run.out), node_count + 1);
  EXPECT_EQ(line_starting(run.out, own_path(row.node) + "\t"),
            own_path(row.node) + "\t" + row.said);
  const std::vector<std::string> lines = split(run.out, '\n');
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.at(lines.size() - 2), "summary\t" + row.summary);
  // sandbox show prints the same lines, without the summary.
  const ProgramRun show = run_program(vanto_ctl, {"sandbox", "show", sandbox.dir()});
  EXPECT_EQ(show.out + "summary\t" + row.summary + "\n", run.out);
  EXPECT_EQ(show.exit_status, run.exit_status);

  const ProgramRun json = sandbox.ctl({"status", "--json"});
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document.at("root"), sandbox.dir());
  EXPECT_EQ(document.at("complete"), row.exit_status == 0);
  EXPECT_EQ(document.at("summary"), row.summary);
  for (const nlohmann::json& node : document.at("nodes")) {
    if (node.at("node") == own_path(row.node)) {
      EXPECT_EQ(node.at("state"), row.state);
    }
  }
  EXPECT_EQ(tree(sandbox.dir()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Sandbox, Status,
    ::testing::Values(
        StatusRow{
            "new_sandbox", {}, std::nullopt, 0, Node::gpu_boost, "\"60\\n\"", "file", all_shown},
        StatusRow{"write_only_node",
                  {},
                  0220,
                  0,
                  Node::cpu2,
                  "write-only (mode 0220)",
                  "write-only",
                  all_shown},
        StatusRow{"write_only_for_the_owner_alone",
                  {},
                  0200,
                  0,
                  Node::cpu2,
                  "write-only (mode 0200)",
                  "write-only",
                  all_shown},
        StatusRow{
            "readable_by_the_owner_alone", {}, 0600, 0, Node::cpu2, "\"0\\n\"", "file", all_shown},
        // Only the owner's read bit is clear: the group may read, so the node
        // is no write-only one, and it is read.
        StatusRow{
            "readable_by_the_group_alone", {}, 0240, 0, Node::cpu2, "\"0\\n\"", "file", all_shown},
        StatusRow{"missing_node",
                  {missing(Node::low_latency_boost)},
                  std::nullopt,
                  1,
                  Node::low_latency_boost,
                  "missing",
                  "missing",
                  "FAIL: 11 of 12 nodes read or write-only; failing: " +
                      own_path(Node::low_latency_boost)},
        StatusRow{"directory_node",
                  {directory_at(Node::cpu5)},
                  std::nullopt,
                  1,
                  Node::cpu5,
                  "a directory",
                  "directory",
                  "FAIL: 11 of 12 nodes read or write-only; failing: " + own_path(Node::cpu5)}),
    RowName());

// The real nodes, which a host lacks: each missing line hints at --root.
TEST(Status, TheRealNodesOnAHostHintAtRoot) {
  if (device_node_here(Node::cpu0)) {
    GTEST_SKIP() << "assumes a host without the device's nodes; " << own_path(Node::cpu0)
                 << " is here (the device kernel's rows check it there)";
  }
  const ProgramRun run = run_program(vanto_ctl, {"status"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(line_starting(run.out, own_path(Node::cpu0) + "\t"),
            own_path(Node::cpu0) + "\tmissing (this is no device: --root DIR uses a sandbox)");
  const nlohmann::json document =
      nlohmann::json::parse(run_program(vanto_ctl, {"status", "--json"}).out);
  EXPECT_EQ(document.at("root"), nullptr);
}

}  // namespace
}  // namespace vanto::testing
