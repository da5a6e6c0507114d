// SPDX-License-Identifier: Apache-2.0
// The exact flags of every open the library makes: a node is opened write-only
// with close-on-exec and nothing else (a write-only sysfs attribute refuses a
// read-write open; a creating, truncating or appending open would change what
// reaches the node), and the capture opens the GPU node read-only with
// close-on-exec.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture/capture.h"
#include "fixture/node_test.h"
#include "fixture/open_counter.h"
#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Flags are compared as whole values, so an added O_CREAT, O_TRUNC or O_APPEND fails the test just
// as a lost O_CLOEXEC does.
constexpr int write_flags = O_WRONLY | O_CLOEXEC;
constexpr int capture_flags = O_RDONLY | O_CLOEXEC;

struct ExpectedOpen {
  Node node;
  int flags;
};

// One request and the complete list of opens it may cause. An empty list is a claim too: the
// request must be turned away before it opens a node.
struct OpenRow {
  const char* name;
  // False leaves the GPU capture to the recorded request, so its read-only open comes first in the
  // list. True does the capture beforehand.
  bool captured_before;
  std::int32_t stamped_value;
  std::int16_t cpu_index = 0;
  std::int16_t node_code;
  bool release = false;
  std::vector<ExpectedOpen> opens;  // in order
};

class Opens : public NodeTest<::testing::TestWithParam<OpenRow>> {};

TEST_P(Opens, CarryExactlyTheirFlags) {
  const OpenRow& row = GetParam();
  if (row.captured_before) {
    // This runs before the recorder exists, so the capture's own open is not recorded. If it
    // failed, the request might capture again and add an open, hence the assertion that ends the
    // test.
    ASSERT_TRUE(capture_gpu_node());
  }

  OpenRecorder recorder(nodes_.dir().string());
  (void)apply_value(row.stamped_value, row.cpu_index, row.node_code, row.release);
  // Recording ends before the comparison, which leaves just the opens made during the request.
  recorder.stop();

  // Rows name nodes, not paths, because the table is built before the fixture has its directory.
  // The paths are filled in here.
  std::vector<OpenRecorder::Open> expected;
  for (const ExpectedOpen& open : row.opens) {
    expected.push_back({nodes_.path(open.node), open.flags});
  }
  const std::vector<OpenRecorder::Open> seen = recorder.opens();
  // Ends the test on a different count, since the loop below uses one index for both lists.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen.at(i).path, expected.at(i).path) << "open " << i;
    // Flags print in octal, the usual notation for open flags. std::oct stays in force on the
    // stream, so it covers the expected value as well.
    EXPECT_EQ(seen.at(i).flags, expected.at(i).flags)
        << "open " << i << " of " << seen.at(i).path << ": flags 0" << std::oct << seen.at(i).flags
        << ", expected 0" << expected.at(i).flags;
  }
}

// Some rows fix the order of the checks. A first request with CPU index 8 opens nothing, not even
// for the capture, so the range check comes first, even though a GPU request needs no CPU. The
// same code, 23, causes one open before the capture and none after it. A stale stamp stops a CPU
// raise before the open, while low_latency_boost and thread_pipeline are still opened for writing.
// In capture_then_restore the GPU node is opened twice, first to read and then to write, not once
// for both.
INSTANTIATE_TEST_SUITE_P(
    Requests, Opens,
    ::testing::Values(
        OpenRow{.name = "capture_then_restore",
                .captured_before = false,
                .stamped_value = -1,
                .node_code = code::gpu_boost,
                .opens = {{Node::gpu_boost, capture_flags}, {Node::gpu_boost, write_flags}}},
        OpenRow{.name = "capture_then_cpu_raise",
                .captured_before = false,
                .stamped_value = fresh(50),
                .cpu_index = 2,
                .node_code = code::cpu_boost,
                .opens = {{Node::gpu_boost, capture_flags}, {Node::cpu2, write_flags}}},
        OpenRow{.name = "capture_only",
                .captured_before = false,
                .stamped_value = fresh(50),
                .node_code = code::no_node,
                .opens = {{Node::gpu_boost, capture_flags}}},
        OpenRow{.name = "cpu_index_out_of_range_first",
                .captured_before = false,
                .stamped_value = -1,
                .cpu_index = 8,
                .node_code = code::gpu_boost,
                .opens = {}},
        OpenRow{.name = "cpu_raise",
                .captured_before = true,
                .stamped_value = fresh(50),
                .cpu_index = 4,
                .node_code = code::cpu_boost,
                .opens = {{Node::cpu4, write_flags}}},
        OpenRow{.name = "cpu_reset",
                .captured_before = true,
                .stamped_value = -1,
                .cpu_index = 7,
                .node_code = code::cpu_boost,
                .opens = {{Node::cpu7, write_flags}}},
        OpenRow{.name = "gpu_raise",
                .captured_before = true,
                .stamped_value = fresh(90),
                .node_code = code::gpu_boost,
                .opens = {{Node::gpu_boost, write_flags}}},
        OpenRow{.name = "gpu_restore",
                .captured_before = true,
                .stamped_value = -1,
                .node_code = code::gpu_boost,
                .opens = {{Node::gpu_boost, write_flags}}},
        OpenRow{.name = "high_cpu_util_boost",
                .captured_before = true,
                .stamped_value = fresh(1234),
                .node_code = code::high_cpu_util_boost,
                .opens = {{Node::high_cpu_util_boost, write_flags}}},
        OpenRow{.name = "low_latency_boost_stale",
                .captured_before = true,
                .stamped_value = stale(1234),
                .node_code = code::low_latency_boost,
                .opens = {{Node::low_latency_boost, write_flags}}},
        OpenRow{.name = "thread_pipeline_release",
                .captured_before = true,
                .stamped_value = stale(777),
                .node_code = code::thread_pipeline,
                .release = true,
                .opens = {{Node::thread_pipeline, write_flags}}},
        OpenRow{.name = "stale_cpu_raise",
                .captured_before = true,
                .stamped_value = stale(50),
                .cpu_index = 4,
                .node_code = code::cpu_boost,
                .opens = {}},
        OpenRow{.name = "code_23",
                .captured_before = true,
                .stamped_value = fresh(50),
                .node_code = code::no_node,
                .opens = {}}),
    RowName());

}  // namespace
}  // namespace vanto::testing
