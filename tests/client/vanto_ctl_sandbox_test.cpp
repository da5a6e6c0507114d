// SPDX-License-Identifier: Apache-2.0
// vanto-ctl sandbox init and sandbox show end to end: the trees they make and
// refuse to make, and the listing of every node, odd ones included.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

namespace fs = std::filesystem;

// ---- sandbox init ------------------------------------------------------------

TEST(SandboxInit, CreatesEveryNodeAtItsOwnPathAndMarksTheSandbox) {
  const Sandbox sandbox;
  // With no exceptions listed, each node must hold its starting text, so a node made with other
  // content fails here and not in the count below.
  expect_nodes(sandbox, {});
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.dir())) {
    files += entry.is_regular_file() ? 1U : 0U;
  }
  // The one file beyond the nodes is the marker checked next. Directories add zero to the sum, and
  // a stray file left anywhere in the tree breaks it.
  EXPECT_EQ(files, node_count + 1);
  EXPECT_TRUE(fs::is_regular_file(sandbox.dir() + "/.vanto-sandbox"));
}

// One way of running sandbox init again. said is what the report prints between "sandbox DIR: "
// and the newline; it is compared whole, counts included.
struct ReinitRow {
  const char* name;
  bool reset;
  std::string said;
};

class SandboxReinit : public ::testing::TestWithParam<ReinitRow> {};

// A sandbox whose CPU 4 node was written, whose GPU node was removed and whose
// CPU 5 node is a symlink to a file outside: only --reset touches what is there,
// and nothing ever writes through the symlink.
TEST_P(SandboxReinit, LeavesExistingNodesAloneUnlessReset) {
  const ReinitRow& row = GetParam();
  const Sandbox sandbox;
  const TempDir outside;
  const fs::path target = outside.path() / "target";
  // The unnamed stream dies at the end of the statement, which flushes and closes the file before
  // the program runs.
  std::ofstream(target) << "outside";
  set_up(sandbox, {holding(Node::cpu4, "50"), missing(Node::gpu_boost),
                   link_at(Node::cpu5, target.string())});

  std::vector<std::string> args{"sandbox", "init"};
  if (row.reset) {
    args.emplace_back("--reset");
  }
  args.push_back(sandbox.dir());
  const ProgramRun run = run_program(vanto_ctl, args);

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "sandbox " + sandbox.dir() + ": " + row.said + "\n");
  if (row.reset) {
    expect_nodes(sandbox, {});
  } else {
    // The GPU node is not listed, so it must hold its starting text again: a plain init still
    // fills the gap it finds. CPU 5 is compared as a link, not by the text behind it.
    expect_nodes(sandbox, {{Node::cpu4, "50"}, {Node::cpu5, "link to " + target.string()}});
  }
  // Checked for both rows: a reset that wrote through CPU 5's link would have replaced "outside"
  // with a starting text.
  EXPECT_EQ(tree(outside.path()), (std::map<std::string, std::string>{{"target", "file outside"}}));
}

// Twelve nodes less the removed GPU node leave eleven, and CPU 5's link counts among them in both
// rows.
INSTANTIATE_TEST_SUITE_P(
    Existing, SandboxReinit,
    ::testing::Values(
        ReinitRow{.name = "kept",
                  .reset = false,
                  .said = "1 node created, 11 nodes kept as they were (--reset starts them over)"},
        ReinitRow{.name = "reset",
                  .reset = true,
                  .said = "1 node created, 11 nodes reset to their starting texts"}),
    RowName());

TEST(SandboxInit, NeverCreatesNodesThroughADirectorySymlink) {
  const Sandbox sandbox;
  const TempDir outside;
  const fs::path drem = fs::path(sandbox.path(Node::thread_pipeline)).parent_path();
  // The real directory has to go first, since a symlink cannot be created over an existing path.
  fs::remove_all(drem);
  fs::create_directory_symlink(outside.path(), drem);

  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "init", sandbox.dir()});

  // A symlink met inside a sandbox ends with status 1, while the directories refused in the rows
  // further down end with 2.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("it is a symlink, which sandbox init never follows"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

struct RefusalRow {
  const char* name;
  // Makes the directory to hand to sandbox init inside a fresh directory.
  std::function<std::string(const fs::path& base)> make_dir;
  std::string said;
};

class SandboxInitRefuses : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(SandboxInitRefuses, ExitsWithTwoAndCreatesNothing) {
  const RefusalRow& row = GetParam();
  const TempDir base;
  const std::string dir = row.make_dir(base.path());
  // Taken after make_dir, which may itself write a file: the row non_empty_directory leaves notes
  // in base, and that must not count as a change made by the program.
  const auto before = tree(base.path());

  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "init", dir});

  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(see vanto-ctl sandbox init --help)"), std::string::npos) << run.err;
  EXPECT_EQ(tree(base.path()), before);
  // The root rows aim outside base, where the tree comparison sees nothing; a marker at / would
  // show that a sandbox was made there.
  EXPECT_FALSE(fs::exists("/.vanto-sandbox"));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, SandboxInitRefuses,
    ::testing::Values(RefusalRow{.name = "root",
                                 .make_dir = [](const fs::path&) { return std::string("/"); },
                                 .said = "refusing /"},
                      RefusalRow{.name = "root_spelled_otherwise",
                                 .make_dir =
                                     [](const fs::path& base) {
                                       // Climbs from a name that does not exist. At the root a
                                       // further ".." stays at the root, so surplus steps do no
                                       // harm, and the spelling still differs from a plain "/".
                                       return (base / "new").string() +
                                              "/../../../../../../../../../../..";
                                     },
                                 .said = "a sandbox there would be the device's own nodes"},
                      RefusalRow{.name = "non_empty_directory",
                                 .make_dir =
                                     [](const fs::path& base) {
                                       std::ofstream(base / "notes") << "mine";
                                       return base.string();
                                     },
                                 .said = "is not empty and is no sandbox"},
                      RefusalRow{.name = "file",
                                 .make_dir =
                                     [](const fs::path& base) {
                                       std::ofstream(base / "file") << "mine";
                                       return (base / "file").string();
                                     },
                                 .said = "is not a directory"},
                      RefusalRow{.name = "empty_name",
                                 .make_dir = [](const fs::path&) { return std::string(); },
                                 .said = "would mean the real nodes"}),
    RowName());

// ---- sandbox show -------------------------------------------------------------

TEST(SandboxShow, PrintsOneLinePerNodeWithItsContentQuoted) {
  const Sandbox sandbox;
  sandbox.put(Node::cpu4, "50");
  // A tab, a quote, a backslash and the byte 1 each need their own escape in the listing; expected
  // spells them out below.
  sandbox.put(Node::high_cpu_util_boost, "1234 2\t\"\\\x01");
  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "show", sandbox.dir()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::string expected;
  // Relies on CPU n having the enum value n. CPU 4 was written without a newline, so its quoted
  // text ends without \n, unlike the other CPUs.
  for (std::size_t cpu = 0; cpu < 8; ++cpu) {
    expected += own_path(static_cast<Node>(cpu)) + (cpu == 4 ? "\t\"50\"\n" : "\t\"0\\n\"\n");
  }
  // The listing puts the GPU straight after the CPUs. The whole output is compared, so the order
  // of these appends matters.
  expected += own_path(Node::gpu_boost) + "\t\"60\\n\"\n";
  expected += own_path(Node::high_cpu_util_boost) + "\t\"1234 2\\t\\\"\\\\\\x01\"\n";
  expected += own_path(Node::low_latency_boost) + "\t\"0 0\\n\"\n";
  expected += own_path(Node::thread_pipeline) + "\t\"0 0\\n\"\n";
  EXPECT_EQ(run.out, expected);
}

struct OddNodeRow {
  const char* name;
  std::function<std::optional<NodeSetup>()> setup;  // nothing: the system lacks what it needs
  std::string described;
  bool read = false;  // the node was read, if not whole
};

class SandboxShowOddNode : public ::testing::TestWithParam<OddNodeRow> {};

// One line for the node, and the listing goes on to the end; nothing blocks
// and at most 4096 bytes of a node are read.
TEST_P(SandboxShowOddNode, GetsOneLineAndTheListingGoesOn) {
  const OddNodeRow& row = GetParam();
  const std::optional<NodeSetup> setup = row.setup();
  if (!setup) {
    GTEST_SKIP() << "this system has no kernel file for " << row.name;
  }
  const Sandbox sandbox;
  set_up(sandbox, {*setup});

  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "show", sandbox.dir()});

  // A node cut at the limit or reported as write-only still counts as success; the rows that leave
  // read at false expect status 1.
  EXPECT_EQ(run.exit_status, row.read ? 0 : 1);
  EXPECT_EQ(line_count(run.out), node_count) << run.out;
  EXPECT_EQ(line_starting(run.out, own_path(setup->node) + "\t"),
            own_path(setup->node) + "\t" + row.described);
  // thread_pipeline comes last in the listing, so its intact line shows that the odd node did not
  // end the run early.
  EXPECT_EQ(line_starting(run.out, own_path(Node::thread_pipeline) + "\t"),
            own_path(Node::thread_pipeline) + "\t\"0 0\\n\"");
}

// Each row puts its oddity at one node. /dev/full supplies zero bytes without end, so it has to be
// told by its type and not by reading it out. The last row stores 10000 bytes and expects 4096 of
// them followed by the note.
INSTANTIATE_TEST_SUITE_P(
    Nodes, SandboxShowOddNode,
    ::testing::Values(
        OddNodeRow{.name = "missing",
                   .setup = [] { return std::optional(missing(Node::cpu2)); },
                   .described = "missing"},
        OddNodeRow{.name = "directory",
                   .setup = [] { return std::optional(directory_at(Node::gpu_boost)); },
                   .described = "a directory"},
        OddNodeRow{.name = "fifo",
                   .setup = [] { return std::optional(fifo_at(Node::low_latency_boost)); },
                   .described = "a FIFO"},
        OddNodeRow{.name = "endless_device",
                   .setup = [] { return std::optional(link_at(Node::cpu0, "/dev/full")); },
                   .described = "a character device"},
        // A node that grants no one a read is reported as write-only, as a
        // CPU node of the kit's is, and not opened: the kernel would refuse
        // even root.
        OddNodeRow{.name = "write_only",
                   .setup = []() -> std::optional<NodeSetup> {
                     const std::optional<std::string> target = write_only_kernel_file();
                     return target ? std::optional(link_at(Node::cpu7, *target)) : std::nullopt;
                   },
                   .described = "write-only (mode 0200)",
                   .read = true},
        OddNodeRow{
            .name = "longer_than_4096_bytes",
            .setup = [] { return std::optional(holding(Node::cpu1, std::string(10000, 'x'))); },
            .described = "\"" + std::string(4096, 'x') + "\" (the first 4096 bytes)",
            .read = true}),
    RowName());

TEST(SandboxShow, JsonGivesEachNodeWithItsStateAndContent) {
  const Sandbox sandbox;
  set_up(sandbox, {holding(Node::cpu4, "50"), missing(Node::gpu_boost)});
  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "show", "--json", sandbox.dir()});
  EXPECT_EQ(run.exit_status, 1);
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document.at("dir"), sandbox.dir());
  EXPECT_EQ(document.at("complete"), false);
  // Fatal on a mismatch, because the lookups below index into the array.
  ASSERT_EQ(document.at("nodes").size(), node_count);
  const nlohmann::json& cpu4 = document.at("nodes").at(4);
  EXPECT_EQ(cpu4.at("node"), own_path(Node::cpu4));
  EXPECT_EQ(cpu4.at("state"), "file");
  EXPECT_EQ(cpu4.at("content"), "50");
  EXPECT_EQ(cpu4.at("truncated"), false);
  // Index 8 is the first place after CPUs 0 to 7, the same order as in the text listing.
  const nlohmann::json& gpu = document.at("nodes").at(8);
  EXPECT_EQ(gpu.at("node"), own_path(Node::gpu_boost));
  EXPECT_EQ(gpu.at("state"), "missing");
  // A missing node has no content key at all, which keeps it apart from an empty file.
  EXPECT_FALSE(gpu.contains("content"));
}

}  // namespace
}  // namespace vanto::testing
