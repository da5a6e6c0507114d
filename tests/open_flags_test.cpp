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

#include "support/fake_clock.h"
#include "support/node_sandbox.h"
#include "support/open_counter.h"
#include "support/requests.h"
#include "support/row_name.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

using vanto::testing::PrintTo;

constexpr int write_flags = O_WRONLY | O_CLOEXEC;
constexpr int capture_flags = O_RDONLY | O_CLOEXEC;

struct ExpectedOpen {
  Node node;
  int flags;
};

struct OpenRow {
  const char* name;
  bool captured_before;
  std::int32_t stamped_value;
  std::int16_t cpu_index;
  std::int16_t node_code;
  bool release;
  std::vector<ExpectedOpen> opens;  // in order
};

class Opens : public ::testing::TestWithParam<OpenRow> {
 protected:
  FakeClock clock_{now_seconds, now_microseconds};
  NodeSandbox sandbox_;
};

TEST_P(Opens, CarryExactlyTheirFlags) {
  const OpenRow& row = GetParam();
  if (row.captured_before) {
    ASSERT_EQ(apply_value(-1, 0, no_node, false), -1);
    ASSERT_FALSE(is_apply_first_time);
  }

  OpenRecorder recorder(sandbox_.dir().string());
  (void)apply_value(row.stamped_value, row.cpu_index, row.node_code, row.release);
  recorder.stop();

  std::vector<OpenRecorder::Open> expected;
  for (const ExpectedOpen& open : row.opens) {
    expected.push_back({sandbox_.path(open.node), open.flags});
  }
  const std::vector<OpenRecorder::Open> seen = recorder.opens();
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen.at(i).path, expected.at(i).path) << "open " << i;
    EXPECT_EQ(seen.at(i).flags, expected.at(i).flags)
        << "open " << i << " of " << seen.at(i).path << ": flags 0" << std::oct << seen.at(i).flags
        << ", expected 0" << expected.at(i).flags;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Opens,
    ::testing::Values(
        OpenRow{"capture_then_restore",
                false,
                -1,
                0,
                gpu_boost,
                false,
                {{Node::gpu, capture_flags}, {Node::gpu, write_flags}}},
        OpenRow{"capture_then_cpu_raise",
                false,
                fresh(50),
                2,
                cpu_boost,
                false,
                {{Node::gpu, capture_flags}, {Node::cpu2, write_flags}}},
        OpenRow{"capture_only", false, fresh(50), 0, no_node, false, {{Node::gpu, capture_flags}}},
        OpenRow{"cpu_index_out_of_range_first", false, -1, 8, gpu_boost, false, {}},
        OpenRow{"cpu_raise", true, fresh(50), 4, cpu_boost, false, {{Node::cpu4, write_flags}}},
        OpenRow{"cpu_reset", true, -1, 7, cpu_boost, false, {{Node::cpu7, write_flags}}},
        OpenRow{"gpu_raise", true, fresh(90), 0, gpu_boost, false, {{Node::gpu, write_flags}}},
        OpenRow{"gpu_restore", true, -1, 0, gpu_boost, false, {{Node::gpu, write_flags}}},
        OpenRow{"per_task_boost",
                true,
                fresh(1234),
                0,
                high_cpu_util,
                false,
                {{Node::high_cpu_util_boost, write_flags}}},
        OpenRow{"low_latency_stale",
                true,
                stale(1234),
                0,
                low_latency,
                false,
                {{Node::low_latency_boost, write_flags}}},
        OpenRow{"pipeline_release",
                true,
                stale(777),
                0,
                pipeline,
                true,
                {{Node::thread_pipeline, write_flags}}},
        OpenRow{"stale_cpu_raise", true, stale(50), 4, cpu_boost, false, {}},
        OpenRow{"code_23", true, fresh(50), 0, no_node, false, {}}),
    RowName());

}  // namespace
}  // namespace vanto::testing
