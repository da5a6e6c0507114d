// SPDX-License-Identifier: Apache-2.0
// vanto-ctl end to end: the program is run against a sandbox device tree that
// its own `sandbox init` made, and the tests read back every node's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/node_table.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::testing {
namespace {

const std::string vanto_ctl = VANTO_CTL;

constexpr std::array<Node, node_count> all_nodes = {Node::cpu0,
                                                    Node::cpu1,
                                                    Node::cpu2,
                                                    Node::cpu3,
                                                    Node::cpu4,
                                                    Node::cpu5,
                                                    Node::cpu6,
                                                    Node::cpu7,
                                                    Node::high_cpu_util_boost,
                                                    Node::low_latency_boost,
                                                    Node::thread_pipeline,
                                                    Node::gpu};

// The node's own path, as the library's variable holds it at load (this test
// process never stores into them).
std::string own_path(Node node) { return path_variable(node); }

std::string starting_text(Node node) {
  switch (node) {
    case Node::gpu:
      return "60\n";
    case Node::high_cpu_util_boost:
    case Node::low_latency_boost:
    case Node::thread_pipeline:
      return "0 0\n";
    default:
      return "0\n";
  }
}

// A stamped value that no reading of the clock accepts: minted at tick 0xC000,
// which lies beyond every second and is too far from any tick to be carried.
std::string stale(std::uint16_t payload) {
  char text[sizeof "0x12345678"];
  (void)std::snprintf(text, sizeof text, "0x%08X",
                      static_cast<std::uint32_t>(zel_vanto_secure_mint_at_tick(0xC000, payload)));
  return text;
}

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A directory that `vanto-ctl sandbox init` filled, removed afterwards.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vanto-ctl-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
    const ProgramRun init = run_program(vanto_ctl, {"sandbox", "init", dir_.string()});
    if (init.exit_status != 0) {
      throw std::runtime_error("sandbox init failed: " + init.err);
    }
  }
  ~Sandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  Sandbox(Sandbox&&) = delete;
  Sandbox& operator=(Sandbox&&) = delete;

  [[nodiscard]] std::string dir() const { return dir_.string(); }
  [[nodiscard]] std::filesystem::path path(Node node) const { return dir() + own_path(node); }

  // The node's bytes; nothing when the file is absent.
  [[nodiscard]] std::optional<std::string> read(Node node) const {
    std::ifstream in(path(node), std::ios::binary);
    if (!in) {
      return std::nullopt;
    }
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Replaces the node's bytes, or removes the file for nothing.
  void put(Node node, const std::optional<std::string>& text) const {
    if (!text) {
      std::filesystem::remove(path(node));
      return;
    }
    std::ofstream(path(node), std::ios::binary | std::ios::trunc) << *text;
  }

  // Runs vanto-ctl with --root pointing here.
  [[nodiscard]] ProgramRun ctl(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"--root", dir()};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(vanto_ctl, all);
  }

 private:
  std::filesystem::path dir_;
};

struct NodeText {
  Node node;
  std::optional<std::string> text;  // nothing: no file
};

// Every node holds its starting text except those listed (the first entry for
// a node counts).
void expect_nodes(const Sandbox& sandbox, const std::vector<NodeText>& changed) {
  for (const Node node : all_nodes) {
    const auto listed = std::find_if(changed.begin(), changed.end(),
                                     [node](const NodeText& entry) { return entry.node == node; });
    const std::optional<std::string> expected =
        listed != changed.end() ? listed->text : starting_text(node);
    EXPECT_EQ(sandbox.read(node), expected) << own_path(node);
  }
}

TEST(SandboxInit, CreatesEveryNodeAtItsOwnPathWithItsStartingText) {
  const Sandbox sandbox;
  expect_nodes(sandbox, {});
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.dir())) {
    files += entry.is_regular_file() ? 1U : 0U;
  }
  EXPECT_EQ(files, node_count);
}

TEST(SandboxInit, ResetsAnExistingSandbox) {
  const Sandbox sandbox;
  sandbox.put(Node::cpu4, "50");
  sandbox.put(Node::gpu, std::nullopt);
  const ProgramRun init = run_program(vanto_ctl, {"sandbox", "init", sandbox.dir()});
  EXPECT_EQ(init.exit_status, 0) << init.err;
  expect_nodes(sandbox, {});
}

TEST(SandboxShow, PrintsOneLinePerNodeWithItsContentQuoted) {
  const Sandbox sandbox;
  sandbox.put(Node::cpu4, "50");
  sandbox.put(Node::high_cpu_util_boost, "1234 2\t\"\\\x01");
  const ProgramRun show = run_program(vanto_ctl, {"sandbox", "show", sandbox.dir()});
  EXPECT_EQ(show.exit_status, 0) << show.err;
  std::string expected;
  for (std::size_t cpu = 0; cpu < 8; ++cpu) {
    expected += own_path(static_cast<Node>(cpu)) + (cpu == 4 ? "\t\"50\"\n" : "\t\"0\\n\"\n");
  }
  expected += own_path(Node::gpu) + "\t\"60\\n\"\n";
  expected += own_path(Node::high_cpu_util_boost) + "\t\"1234 2\\t\\\"\\\\\\x01\"\n";
  expected += own_path(Node::low_latency_boost) + "\t\"0 0\\n\"\n";
  expected += own_path(Node::thread_pipeline) + "\t\"0 0\\n\"\n";
  EXPECT_EQ(show.out, expected);
}

TEST(SandboxShow, MarksAMissingNodeAndFails) {
  const Sandbox sandbox;
  sandbox.put(Node::low_latency_boost, std::nullopt);
  const ProgramRun show = run_program(vanto_ctl, {"sandbox", "show", sandbox.dir()});
  EXPECT_EQ(show.exit_status, 1);
  EXPECT_NE(show.out.find(own_path(Node::low_latency_boost) + "\tmissing\n"), std::string::npos)
      << show.out;
  EXPECT_EQ(line_count(show.out), node_count);
}

// ---- Requests -----------------------------------------------------------

struct RequestRow {
  const char* name;
  std::vector<std::string> args;
  std::vector<NodeText> before;  // set after `sandbox init`
  std::vector<NodeText> after;   // every other node keeps its starting text
  int exit_status;
  std::string said;  // part of what vanto-ctl prints
  std::size_t lines = 1;
};

void PrintTo(const RequestRow& row, std::ostream* out) { *out << row.name; }

class Request : public ::testing::TestWithParam<RequestRow> {};

TEST_P(Request, WritesTheNodeBytesAndReportsTheResult) {
  const RequestRow& row = GetParam();
  const Sandbox sandbox;
  for (const NodeText& entry : row.before) {
    sandbox.put(entry.node, entry.text);
  }
  const ProgramRun run = sandbox.ctl(row.args);

  EXPECT_EQ(run.exit_status, row.exit_status) << run.out << run.err;
  EXPECT_NE(run.out.find(row.said), std::string::npos) << run.out;
  EXPECT_EQ(line_count(run.out), row.lines) << run.out;
  // A node listed in both keeps what `after` says; one set only before keeps
  // what it was set to.
  std::vector<NodeText> expected = row.after;
  expected.insert(expected.end(), row.before.begin(), row.before.end());
  expect_nodes(sandbox, expected);
}

std::vector<RequestRow> request_rows() {
  const std::string gpu_node = own_path(Node::gpu);
  return {
      // Sandbox nodes are plain files: the library writes each text from the
      // start of the file and never truncates it.
      {"cpu_boost", {"cpu-boost", "4", "50"}, {}, {{Node::cpu4, "50"}}, 0, ", 4, 38, false) = 2"},
      {"cpu_boost_shorter_than_the_node",
       {"cpu-boost", "0", "7"},
       {},
       {{Node::cpu0, "7\n"}},
       0,
       ") = 1"},
      {"cpu_boost_payload_is_signed",
       {"cpu-boost", "7", "0xFFFF"},
       {},
       {{Node::cpu7, "-1"}},
       0,
       ") = 2"},
      {"cpu_boost_in_hex", {"cpu-boost", "3", "0x10"}, {}, {{Node::cpu3, "16"}}, 0, ") = 2"},
      {"cpu_boost_payload_zero_is_refused",
       {"cpu-boost", "4", "0"},
       {},
       {},
       1,
       "= -1: refused: payload 0"},
      {"cpu_reset",
       {"cpu-reset", "4"},
       {{Node::cpu4, ""}},
       {{Node::cpu4, "0"}},
       0,
       "(0xFFFFFFFF, 4, 38"},
      {"gpu_boost", {"gpu-boost", "90"}, {}, {{Node::gpu, "90\n"}}, 0, ", 0, 148, false) = 2"},
      {"gpu_boost_then_restore_in_one_run",
       {"gpu-boost", "90", "gpu-restore"},
       {},
       {{Node::gpu, "60\n"}},
       0,
       "restore GPU: apply_value(0xFFFFFFFF, 0, 148, false) = 2 (wrote back 60)",
       2},
      {"gpu_restore_alone_writes_back_what_its_run_captured",
       {"gpu-restore"},
       {{Node::gpu, "75\n"}},
       {},
       0,
       "(wrote back 75)"},
      {"gpu_restore_with_nothing_captured",
       {"gpu-restore"},
       {{Node::gpu, std::nullopt}},
       {},
       1,
       "= -1: nothing captured to restore (cannot read " /* DIR */},
      {"task_boost",
       {"task-boost", "1234"},
       {},
       {{Node::high_cpu_util_boost, "1234 2"}},
       0,
       ", 44, false) = 6"},
      {"task_boost_release",
       {"task-boost", "1234", "--release"},
       {},
       {{Node::high_cpu_util_boost, "1234 0"}},
       0,
       ", 44, true) = 6"},
      {"low_latency",
       {"low-latency", "99"},
       {},
       {{Node::low_latency_boost, "99 1"}},
       0,
       ", 64, false) = 4"},
      {"low_latency_release",
       {"low-latency", "--release", "99"},
       {},
       {{Node::low_latency_boost, "99 0"}},
       0,
       "release low latency of thread 99"},
      {"pipeline",
       {"pipeline", "7"},
       {},
       {{Node::thread_pipeline, "7 1\n"}},
       0,
       ", 167, false) = 3"},
      {"pipeline_release",
       {"pipeline", "7", "--release"},
       {},
       {{Node::thread_pipeline, "7 0\n"}},
       0,
       ", 167, true) = 3"},
      {"same_subcommand_twice_in_one_run",
       {"cpu-boost", "1", "10", "cpu-boost", "2", "20"},
       {},
       {{Node::cpu1, "10"}, {Node::cpu2, "20"}},
       0,
       "raise CPU 2 boost to 20",
       2},
      {"one_failure_fails_the_run",
       {"cpu-boost", "1", "10", "cpu-boost", "2", "0"},
       {},
       {{Node::cpu1, "10"}},
       1,
       "refused: payload 0",
       2},
      {"raw_stale_stamp_is_refused_on_a_value_node",
       {"raw", stale(50), "4", "38"},
       {},
       {},
       1,
       "= -1: refused: stale stamp"},
      {"raw_stale_stamp_is_refused_on_the_gpu",
       {"raw", stale(90), "0", "148"},
       {},
       {},
       1,
       "= -1: refused: stale stamp"},
      {"raw_stale_stamp_writes_thread_id_zero",
       {"raw", stale(1234), "0", "44"},
       {},
       {{Node::high_cpu_util_boost, "0 2\n"}},
       0,
       "= 3 (stale stamp: thread id written as 0)"},
      {"raw_stale_stamp_on_low_latency",
       {"raw", stale(1234), "0", "64"},
       {},
       {{Node::low_latency_boost, "0 1\n"}},
       0,
       "thread id written as 0"},
      {"raw_release_needs_no_stamp",
       {"raw", stale(1234), "0", "167", "--release"},
       {},
       {{Node::thread_pipeline, "1234 0"}},
       0,
       ", 167, true) = 6"},
      {"raw_minus_one_resets_a_cpu",
       {"raw", "-1", "6", "38"},
       {{Node::cpu6, ""}},
       {{Node::cpu6, "0"}},
       0,
       ") = 1"},
      {"raw_all_ones_in_hex_resets_a_cpu",
       {"raw", "0xFFFFFFFF", "6", "38"},
       {{Node::cpu6, ""}},
       {{Node::cpu6, "0"}},
       0,
       ") = 1"},
      {"raw_code_without_a_node",
       {"raw", "1", "0", "23"},
       {},
       {},
       1,
       "refused: code 23 names no node"},
      {"raw_unknown_code", {"raw", "1", "0", "39"}, {}, {}, 1, "refused: no node has code 39"},
      {"missing_node",
       {"cpu-boost", "5", "50"},
       {{Node::cpu5, std::nullopt}},
       {},
       1,
       "/cpu5/cpufreq/drem/boost: No such file or directory"},
      {"missing_thread_node",
       {"pipeline", "7"},
       {{Node::thread_pipeline, std::nullopt}},
       {},
       1,
       "sched_pipeline: No such file or directory"},
  };
}

INSTANTIATE_TEST_SUITE_P(Sandbox, Request, ::testing::ValuesIn(request_rows()),
                         [](const ::testing::TestParamInfo<RequestRow>& row) {
                           return std::string(row.param.name);
                         });

TEST(Stamp, PrintsAFreshStampForThePayloadWithoutLoadingTheLibrary) {
  const ProgramRun run = run_program(vanto_ctl, {"--library", "/nonexistent.so", "stamp", "42"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(run.out.size(), sizeof "0x12345678") << run.out;
  const auto value = static_cast<std::uint32_t>(std::stoul(run.out, nullptr, 16));
  EXPECT_EQ(value & 0xFFFFU, 42U);
  EXPECT_LT((value >> 16U) ^ VANTO_ACCESS_CONSTANT, static_cast<std::uint32_t>(VANTO_STAMP_PERIOD))
      << "the stamp is a tick count of one second";
}

// ---- Errors before anything is sent ---------------------------------------

struct UsageRow {
  const char* name;
  std::vector<std::string> args;
  std::string said;  // part of the one line on stderr
};

void PrintTo(const UsageRow& row, std::ostream* out) { *out << row.name; }

class UsageError : public ::testing::TestWithParam<UsageRow> {};

TEST_P(UsageError, PrintsOneLineExitsWithTwoAndSendsNothing) {
  const UsageRow& row = GetParam();
  const Sandbox sandbox;
  const ProgramRun run = sandbox.ctl(row.args);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  EXPECT_EQ(run.err.rfind("vanto-ctl: ", 0), 0U) << run.err;
  EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
  expect_nodes(sandbox, {});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    ::testing::Values(
        UsageRow{"cpu_above_7", {"cpu-boost", "8", "50"}, "CPU: 8 is out of range"},
        UsageRow{"cpu_below_0", {"cpu-reset", "-1"}, "CPU: -1 is out of range"},
        UsageRow{"raw_cpu_above_7", {"raw", "1", "8", "38"}, "CPU: 8 is out of range"},
        UsageRow{
            "value_above_16_bits", {"cpu-boost", "4", "65536"}, "VALUE: 65536 is out of range"},
        UsageRow{
            "thread_id_above_16_bits", {"task-boost", "0x10000"}, "TID: 0x10000 is out of range"},
        UsageRow{"negative_thread_id", {"pipeline", "-5"}, "TID: -5 is out of range"},
        UsageRow{"payload_above_16_bits", {"stamp", "70000"}, "PAYLOAD: 70000 is out of range"},
        UsageRow{"raw_value_above_32_bits", {"raw", "4294967296", "0", "38"}, "VALUE: 4294967296"},
        UsageRow{
            "raw_code_above_16_bits", {"raw", "1", "0", "32768"}, "CODE: 32768 is out of range"},
        UsageRow{"not_a_number", {"gpu-boost", "ninety"}, "\"ninety\" is not a number"},
        UsageRow{"bad_hex_digit", {"raw", "0x1G", "0", "38"}, "\"0x1G\" is not a number"},
        UsageRow{"trailing_garbage", {"cpu-reset", "4x"}, "\"4x\" is not a number"},
        UsageRow{"unknown_subcommand", {"frobnicate"}, "unknown subcommand \"frobnicate\""},
        UsageRow{"no_subcommand", {}, "a subcommand is required"},
        UsageRow{"missing_argument", {"cpu-boost", "4"}, "VALUE is required"},
        UsageRow{
            "unknown_option", {"cpu-reset", "4", "--bogus"}, "unexpected argument \"--bogus\""},
        UsageRow{"extra_argument", {"gpu-restore", "5"}, "unexpected argument \"5\""},
        UsageRow{"sandbox_without_action", {"sandbox"}, "subcommand is required"},
        // The whole command line is checked before the first request goes out.
        UsageRow{"bad_second_request",
                 {"cpu-boost", "4", "50", "cpu-boost", "9", "50"},
                 "CPU: 9 is out of range"}),
    [](const ::testing::TestParamInfo<UsageRow>& row) { return std::string(row.param.name); });

// ---- The library ------------------------------------------------------------

TEST(Library, AMissingFileIsNamedAndNothingIsSent) {
  const Sandbox sandbox;
  const ProgramRun run =
      sandbox.ctl({"--library", "/nonexistent/libzel-vanto-secure.so", "cpu-boost", "4", "50"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  EXPECT_NE(run.err.find("cannot load /nonexistent/libzel-vanto-secure.so: "), std::string::npos)
      << run.err;
  expect_nodes(sandbox, {});
}

TEST(Library, ALibraryWithoutTheSymbolsIsNamedWithThem) {
  const Sandbox sandbox;
  const ProgramRun run = sandbox.ctl({"--library", VANTO_NOT_THE_LIBRARY, "cpu-reset", "4"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  EXPECT_NE(
      run.err.find(std::string(VANTO_NOT_THE_LIBRARY) + " lacks symbols apply_value, get_tid"),
      std::string::npos)
      << run.err;
  expect_nodes(sandbox, {});
}

}  // namespace
}  // namespace vanto::testing
