// SPDX-License-Identifier: Apache-2.0
// Nodes that cannot be written: the result is -1, nothing is created or logged,
// and no descriptor outlives its call.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fixture/node_test.h"
#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "vanto_support/descriptor_count.h"
#include "vanto_support/node_directory.h"
#include "vanto_support/stderr_capture.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Each row pairs the state of one node with the request sent to it. The rows use designated
// initializers, which have to follow declaration order, so moving a field here breaks the table
// below. A field left out takes its default: CPU 0 and no release.
struct FailureRow {
  const char* name;
  PathTarget target;
  // The node that is made unwritable. It has to be the one that node_code and cpu_index select, as
  // cpu3 goes with cpu_index 3; otherwise the request goes to an intact node and the row tests
  // nothing.
  Node node;
  // Either fresh(n), a stamped value to write, or a plain -1, which asks for a reset or restore.
  // Both kinds are here because each has to fail in the same way.
  std::int32_t stamped_value;
  std::int16_t cpu_index = 0;
  std::int16_t node_code;
  bool release = false;
};

class UnwritableNode : public NodeTest<::testing::TestWithParam<FailureRow>> {};

TEST_P(UnwritableNode, ReturnsMinusOneSilently) {
  const FailureRow& row = GetParam();
  // The first request also reads the GPU node. Doing it with a code that has no node, while the
  // GPU node is still intact, keeps that read out of the measured call; in the GPU rows it would
  // otherwise meet the broken path.
  ASSERT_EQ(apply_value(-1, 0, ZEL_VANTO_SECURE_CODE_NO_NODE, false), -1);  // capture first
  nodes_.point(row.node, row.target);
  // Counted after the node is set up and before stderr is captured. The second count comes after
  // log.finish(), so the two match only if the call and the capture have both given back what they
  // opened.
  const std::size_t descriptors = open_descriptor_count();

  StderrCapture log;
  EXPECT_EQ(apply_value(row.stamped_value, row.cpu_index, row.node_code, row.release), -1);
  EXPECT_EQ(log.finish(), "");
  // Checked for every row, not just the missing ones. An open that carried O_CREAT would leave a
  // regular file here and could report success.
  EXPECT_FALSE(std::filesystem::exists(nodes_.missing_path())) << "a node is never created";
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

// The targets fail at different steps. A missing path or a directory already fails at the
// write-only open, so there is no descriptor to close. A full device opens and then refuses the
// write, so those rows show that the descriptor is closed on the error path too. A null pointer
// gives no path to open at all.
INSTANTIATE_TEST_SUITE_P(
    Nodes, UnwritableNode,
    ::testing::Values(FailureRow{.name = "missing_cpu_node",
                                 .target = PathTarget::missing,
                                 .node = Node::cpu3,
                                 .stamped_value = fresh(50),
                                 .cpu_index = 3,
                                 .node_code = ZEL_VANTO_SECURE_CODE_CPU_BOOST},
                      FailureRow{.name = "missing_cpu_node_reset",
                                 .target = PathTarget::missing,
                                 .node = Node::cpu3,
                                 .stamped_value = -1,
                                 .cpu_index = 3,
                                 .node_code = ZEL_VANTO_SECURE_CODE_CPU_BOOST},
                      FailureRow{.name = "missing_gpu_node_restore",
                                 .target = PathTarget::missing,
                                 .node = Node::gpu_boost,
                                 .stamped_value = -1,
                                 .node_code = ZEL_VANTO_SECURE_CODE_GPU_BOOST},
                      FailureRow{.name = "missing_thread_node",
                                 .target = PathTarget::missing,
                                 .node = Node::low_latency_boost,
                                 .stamped_value = fresh(1234),
                                 .node_code = ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST},
                      FailureRow{.name = "directory_cpu_node",
                                 .target = PathTarget::directory,
                                 .node = Node::cpu0,
                                 .stamped_value = fresh(50),
                                 .node_code = ZEL_VANTO_SECURE_CODE_CPU_BOOST},
                      FailureRow{.name = "directory_gpu_node",
                                 .target = PathTarget::directory,
                                 .node = Node::gpu_boost,
                                 .stamped_value = fresh(50),
                                 .node_code = ZEL_VANTO_SECURE_CODE_GPU_BOOST},
                      FailureRow{.name = "full_cpu_node",
                                 .target = PathTarget::full_device,
                                 .node = Node::cpu1,
                                 .stamped_value = fresh(50),
                                 .cpu_index = 1,
                                 .node_code = ZEL_VANTO_SECURE_CODE_CPU_BOOST},
                      FailureRow{.name = "full_gpu_node_restore",
                                 .target = PathTarget::full_device,
                                 .node = Node::gpu_boost,
                                 .stamped_value = -1,
                                 .node_code = ZEL_VANTO_SECURE_CODE_GPU_BOOST},
                      FailureRow{.name = "full_thread_node_release",
                                 .target = PathTarget::full_device,
                                 .node = Node::low_latency_boost,
                                 .stamped_value = fresh(1234),
                                 .node_code = ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST,
                                 .release = true},
                      FailureRow{.name = "null_cpu_path",
                                 .target = PathTarget::null_pointer,
                                 .node = Node::cpu2,
                                 .stamped_value = -1,
                                 .cpu_index = 2,
                                 .node_code = ZEL_VANTO_SECURE_CODE_CPU_BOOST},
                      FailureRow{.name = "null_thread_path",
                                 .target = PathTarget::null_pointer,
                                 .node = Node::low_latency_boost,
                                 .stamped_value = -1,
                                 .node_code = ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST,
                                 .release = true}),
    RowName());

TEST(Descriptors, NoneOutliveABatchOfCalls) {
  // The clock is held at one reading, so whether a stamp is accepted does not depend on how long
  // the loops take.
  FakeClock clock(now_seconds, now_microseconds);
  NodeDirectory nodes;
  // Taken once the directory fixture exists, so anything it keeps open is in both counts.
  const std::size_t before = open_descriptor_count();

  // First calls with a GPU node that opens but cannot be read, then one that
  // captures, then every kind of request against good and bad nodes.
  nodes.redirect(Node::gpu_boost, nodes.dir().string());
  // A directory can be opened read-only but read() on it fails with EISDIR, so each failed read
  // has a descriptor to close. Repeating the call makes a leak add up.
  for (int i = 0; i < 3; ++i) {
    // The text is not examined; the capture only keeps messages out of the test output, and it
    // ends with each pass.
    StderrCapture log;
    (void)apply_value(-1, 0, ZEL_VANTO_SECURE_CODE_GPU_BOOST, false);
  }
  // The GPU node gets its ordinary path back so that the next request can capture it.
  nodes.redirect(Node::gpu_boost, nodes.path(Node::gpu_boost));
  // CPU 6 now opens but fails at the write, while CPU 7 below fails at the open.
  nodes.redirect(Node::cpu6, "/dev/full");
  nodes.redirect(Node::cpu7, (nodes.dir() / "missing").string());
  // Each round makes 8 codes x 5 CPU indexes x 3 calls = 120 calls, 6000 in all, so one descriptor
  // lost per round shows up as 50. The payload is round + 1 because a fresh payload of 0 cannot be
  // told from a refused stamp.
  for (int round = 0; round < 50; ++round) {
    for (const std::int16_t code : std::initializer_list<std::int16_t>{
             code::cpu_boost, code::gpu_boost, code::high_cpu_util_boost, code::low_latency_boost,
             code::no_node, code::thread_pipeline, 0, -1}) {
      // CPU 0 is a good node, 6 and 7 are the bad ones, and -1 and 8 lie just outside the range 0
      // to 7.
      for (const std::int16_t cpu : std::initializer_list<std::int16_t>{-1, 0, 6, 7, 8}) {
        (void)apply_value(fresh(round + 1), cpu, code, false);
        (void)apply_value(-1, cpu, code, true);
        (void)apply_value(stale(5), cpu, code, false);
      }
    }
  }
  // Shows that the batch got past the first-request stage, so the count below covers ordinary
  // requests as well as attempts to capture.
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(open_descriptor_count(), before);
}

}  // namespace
}  // namespace vanto::testing
