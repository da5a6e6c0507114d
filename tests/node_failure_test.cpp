// SPDX-License-Identifier: Apache-2.0
// Nodes that cannot be written: the result is -1, nothing is created or logged,
// and no descriptor outlives its call.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/fake_clock.h"
#include "support/node_sandbox.h"
#include "support/requests.h"
#include "support/row_name.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

struct FailureRow {
  const char* name;
  NodeTarget target;
  Node node;
  std::int32_t stamped_value;
  std::int16_t cpu_index;
  std::int16_t node_code;
  bool release;
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class UnwritableNode : public ::testing::TestWithParam<FailureRow> {
 protected:
  FakeClock clock_{now_seconds, now_microseconds};
  NodeSandbox sandbox_;
};

TEST_P(UnwritableNode, ReturnsMinusOneSilently) {
  const FailureRow& row = GetParam();
  ASSERT_EQ(apply_value(-1, 0, ZEL_VANTO_SECURE_CODE_NO_NODE, false), -1);  // capture first
  sandbox_.point(row.node, row.target);
  const std::size_t descriptors = open_descriptor_count();

  StderrCapture log;
  EXPECT_EQ(apply_value(row.stamped_value, row.cpu_index, row.node_code, row.release), -1);
  EXPECT_EQ(log.finish(), "");
  EXPECT_FALSE(std::filesystem::exists(sandbox_.missing_path())) << "a node is never created";
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, UnwritableNode,
    ::testing::Values(
        FailureRow{"missing_cpu_node", NodeTarget::missing, Node::cpu3, fresh(50), 3,
                   ZEL_VANTO_SECURE_CODE_CPU_BOOST, false},
        FailureRow{"missing_cpu_node_reset", NodeTarget::missing, Node::cpu3, -1, 3,
                   ZEL_VANTO_SECURE_CODE_CPU_BOOST, false},
        FailureRow{"missing_gpu_node_restore", NodeTarget::missing, Node::gpu, -1, 0,
                   ZEL_VANTO_SECURE_CODE_GPU_BOOST, false},
        FailureRow{"missing_thread_node", NodeTarget::missing, Node::low_latency_boost, fresh(1234),
                   0, ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST, false},
        FailureRow{"directory_cpu_node", NodeTarget::directory, Node::cpu0, fresh(50), 0,
                   ZEL_VANTO_SECURE_CODE_CPU_BOOST, false},
        FailureRow{"directory_gpu_node", NodeTarget::directory, Node::gpu, fresh(50), 0,
                   ZEL_VANTO_SECURE_CODE_GPU_BOOST, false},
        FailureRow{"full_cpu_node", NodeTarget::full_device, Node::cpu1, fresh(50), 1,
                   ZEL_VANTO_SECURE_CODE_CPU_BOOST, false},
        FailureRow{"full_gpu_node_restore", NodeTarget::full_device, Node::gpu, -1, 0,
                   ZEL_VANTO_SECURE_CODE_GPU_BOOST, false},
        FailureRow{"full_thread_node_release", NodeTarget::full_device, Node::low_latency_boost,
                   fresh(1234), 0, ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST, true},
        FailureRow{"null_cpu_path", NodeTarget::null_pointer, Node::cpu2, -1, 2,
                   ZEL_VANTO_SECURE_CODE_CPU_BOOST, false},
        FailureRow{"null_thread_path", NodeTarget::null_pointer, Node::low_latency_boost, -1, 0,
                   ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST, true}),
    RowName());

TEST(Descriptors, NoneOutliveABatchOfCalls) {
  FakeClock clock(now_seconds, now_microseconds);
  NodeSandbox sandbox;
  const std::size_t before = open_descriptor_count();

  // First calls with a GPU node that opens but cannot be read, then one that
  // captures, then every kind of request against good and bad nodes.
  sandbox.redirect(Node::gpu, sandbox.dir().string());
  for (int i = 0; i < 3; ++i) {
    StderrCapture log;
    (void)apply_value(-1, 0, ZEL_VANTO_SECURE_CODE_GPU_BOOST, false);
  }
  sandbox.redirect(Node::gpu, sandbox.path(Node::gpu));
  sandbox.redirect(Node::cpu6, "/dev/full");
  sandbox.redirect(Node::cpu7, (sandbox.dir() / "missing").string());
  for (int round = 0; round < 50; ++round) {
    for (const std::int16_t code :
         std::initializer_list<std::int16_t>{38, 148, 44, 64, 23, 167, 0, -1}) {
      for (const std::int16_t cpu : std::initializer_list<std::int16_t>{-1, 0, 6, 7, 8}) {
        (void)apply_value(fresh(round + 1), cpu, code, false);
        (void)apply_value(-1, cpu, code, true);
        (void)apply_value(stale(5), cpu, code, false);
      }
    }
  }
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(open_descriptor_count(), before);
}

}  // namespace
}  // namespace vanto::testing
