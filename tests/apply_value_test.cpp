// SPDX-License-Identifier: Apache-2.0
// What apply_value writes, and where, for each kind of request, once the GPU
// node's original value has been captured.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fixture/capture.h"
#include "fixture/node_test.h"
#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Sends requests to apply_value and compares both the return value and the bytes of every node
// with what the request must leave. ApplyValue takes one table row per test: it captures the GPU
// node, empties the nodes, sends a single request and reads all nodes back. ApplyValueState sends
// several requests in one test, because it checks what carries over between calls: path variables,
// key_code and old file content. Both fixtures pass this text to NodeTest, and its number has to
// agree with the 500 given to capture_gpu_node and the "500" in the restore rows.
constexpr const char* captured_gpu_text = "500\n";

// One request and the outcome it must have. The table uses designated initializers, which C++
// accepts only in declaration order, so moving a member here breaks the rows that name it. Members
// with a default may be left out of a row; each row spells out the others.
struct RequestRow {
  const char* name;
  // Either a payload stamped by fresh() or stale(), or a bare -1. The bare -1 resets a CPU node to
  // "0" and restores the GPU node, but it means nothing special to a thread node:
  // high_cpu_util_boost then gets "0 2", as for a stale stamp.
  std::int32_t stamped_value;
  // Rows that leave this out send CPU 0. The range 0 to 7 is enforced even where the CPU plays no
  // part in choosing the node: index 8 with gpu_boost expects -1, while index 7 with gpu_boost
  // goes through and restores "500".
  std::int16_t cpu_index = 0;
  std::int16_t node_code;
  // On a thread node this writes hint 0 and lets a stale stamp through: stale(1234) gives "1234 0"
  // with release and "0 2" without. On a CPU node it changes nothing, so a stale boost is still
  // refused.
  bool release = false;
  // The number of bytes written, or -1 when no node is written. The count takes in the sign and
  // the space, so "-32768" gives 6 and "4294934528 1" gives 12.
  std::int32_t result;
  std::optional<Node> node{};  // the one node written, if any
  // Compared byte for byte, so the absence of a trailing newline is part of the expectation. It is
  // not looked at when node is empty.
  const char* written = "";    // its bytes
};

// NodeTest is wrapped around TestWithParam so that GetParam is available next to the node files.
// GoogleTest constructs a new fixture object for each row, so the constructor below runs again
// before each request.
class ApplyValue : public NodeTest<::testing::TestWithParam<RequestRow>> {
 protected:
  ApplyValue() : NodeTest(captured_gpu_text) {}
};

// The capture has to come before the request: the restore rows expect "500", which can only come
// from the value captured here, since the GPU node is empty by the time apply_value runs.
TEST_P(ApplyValue, WritesExactlyTheExpectedBytesToTheSelectedNodeOnly) {
  const RequestRow& row = GetParam();
  // Capture the GPU node's "500\n" first, then start from empty nodes so that
  // every byte in a node afterwards is a byte this request wrote.
  ASSERT_TRUE(capture_gpu_node(500));
  // Writes do not truncate, so old text would mix with new: "85" written over "500\n" would read
  // back as "850\n" and not match the row.
  nodes_.clear_all();

  // EXPECT rather than ASSERT, so the nodes are still compared after a wrong result and the
  // failure shows what was written as well.
  EXPECT_EQ(apply_value(row.stamped_value, row.cpu_index, row.node_code, row.release), row.result);

  // All nodes are read, not just the selected one, so a request that also reaches a neighbour
  // fails, such as one for CPU 4 that writes cpu5 too.
  for (std::size_t i = 0; i < node_count; ++i) {
    const auto node = static_cast<Node>(i);
    // An empty optional compares unequal to every node, so a row without a node requires all of
    // them to stay empty.
    const std::string expected = row.node == node ? row.written : "";
    EXPECT_EQ(nodes_.read(node), expected) << node_name(node);
  }
}

// The payload is the low 16 bits, read as signed. fresh(0x8000) therefore prints "-32768" on a CPU
// node; on a thread node it widens to 0xFFFF8000 and prints unsigned as 4294934528. fresh(0xFFFF)
// has payload -1, but the whole value is not -1, so "-1" is written instead of a reset. A fresh
// payload of 0 ends like a stale stamp: -1 for a boost, "0 2" or "0 1" for a thread node.
// RowName() supplies the test names, which GoogleTest requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Requests, ApplyValue,
    ::testing::Values(
        // CPU boost: -1 resets without a stamp, a fresh non-zero payload raises.
        RequestRow{.name = "cpu_reset",
                   .stamped_value = -1,
                   .cpu_index = 4,
                   .node_code = code::cpu_boost,
                   .result = 1,
                   .node = Node::cpu4,
                   .written = "0"},
        RequestRow{.name = "cpu_reset_cpu0",
                   .stamped_value = -1,
                   .node_code = code::cpu_boost,
                   .result = 1,
                   .node = Node::cpu0,
                   .written = "0"},
        RequestRow{.name = "cpu_boost_fresh",
                   .stamped_value = fresh(50),
                   .cpu_index = 4,
                   .node_code = code::cpu_boost,
                   .result = 2,
                   .node = Node::cpu4,
                   .written = "50"},
        RequestRow{.name = "cpu_boost_cpu7",
                   .stamped_value = fresh(1024),
                   .cpu_index = 7,
                   .node_code = code::cpu_boost,
                   .result = 4,
                   .node = Node::cpu7,
                   .written = "1024"},
        RequestRow{.name = "cpu_boost_release_is_ignored",
                   .stamped_value = fresh(50),
                   .cpu_index = 3,
                   .node_code = code::cpu_boost,
                   .release = true,
                   .result = 2,
                   .node = Node::cpu3,
                   .written = "50"},
        RequestRow{.name = "cpu_boost_stale",
                   .stamped_value = stale(50),
                   .cpu_index = 4,
                   .node_code = code::cpu_boost,
                   .result = -1},
        RequestRow{.name = "cpu_boost_stale_release",
                   .stamped_value = stale(50),
                   .cpu_index = 4,
                   .node_code = code::cpu_boost,
                   .release = true,
                   .result = -1},
        RequestRow{.name = "cpu_boost_payload_zero",
                   .stamped_value = fresh(0),
                   .cpu_index = 4,
                   .node_code = code::cpu_boost,
                   .result = -1},
        RequestRow{.name = "cpu_boost_payload_0x8000",
                   .stamped_value = fresh(0x8000),
                   .cpu_index = 2,
                   .node_code = code::cpu_boost,
                   .result = 6,
                   .node = Node::cpu2,
                   .written = "-32768"},
        RequestRow{.name = "cpu_boost_low_half_ffff_is_no_reset",
                   .stamped_value = fresh(0xFFFF),
                   .cpu_index = 1,
                   .node_code = code::cpu_boost,
                   .result = 2,
                   .node = Node::cpu1,
                   .written = "-1"},
        RequestRow{.name = "cpu_boost_low_half_ffff_stale",
                   .stamped_value = stale(0xFFFF),
                   .cpu_index = 1,
                   .node_code = code::cpu_boost,
                   .result = -1},
        // GPU boost: -1 restores the captured value; raising as for the CPU.
        RequestRow{.name = "gpu_restore",
                   .stamped_value = -1,
                   .node_code = code::gpu_boost,
                   .result = 3,
                   .node = Node::gpu_boost,
                   .written = "500"},
        RequestRow{.name = "gpu_restore_any_cpu",
                   .stamped_value = -1,
                   .cpu_index = 7,
                   .node_code = code::gpu_boost,
                   .release = true,
                   .result = 3,
                   .node = Node::gpu_boost,
                   .written = "500"},
        RequestRow{.name = "gpu_boost_fresh",
                   .stamped_value = fresh(85),
                   .node_code = code::gpu_boost,
                   .result = 2,
                   .node = Node::gpu_boost,
                   .written = "85"},
        RequestRow{.name = "gpu_boost_negative",
                   .stamped_value = fresh(-5),
                   .node_code = code::gpu_boost,
                   .result = 2,
                   .node = Node::gpu_boost,
                   .written = "-5"},
        RequestRow{.name = "gpu_boost_stale",
                   .stamped_value = stale(85),
                   .node_code = code::gpu_boost,
                   .result = -1},
        RequestRow{.name = "gpu_boost_payload_zero",
                   .stamped_value = fresh(0),
                   .node_code = code::gpu_boost,
                   .result = -1},
        // high_cpu_util_boost: "<tid> 2" granted, "0 2" stale, "<tid> 0" released.
        RequestRow{.name = "high_cpu_util_boost_fresh",
                   .stamped_value = fresh(1234),
                   .node_code = code::high_cpu_util_boost,
                   .result = 6,
                   .node = Node::high_cpu_util_boost,
                   .written = "1234 2"},
        RequestRow{.name = "high_cpu_util_boost_stale",
                   .stamped_value = stale(1234),
                   .node_code = code::high_cpu_util_boost,
                   .result = 3,
                   .node = Node::high_cpu_util_boost,
                   .written = "0 2"},
        RequestRow{.name = "high_cpu_util_boost_release",
                   .stamped_value = fresh(1234),
                   .node_code = code::high_cpu_util_boost,
                   .release = true,
                   .result = 6,
                   .node = Node::high_cpu_util_boost,
                   .written = "1234 0"},
        RequestRow{.name = "high_cpu_util_boost_release_stale",
                   .stamped_value = stale(1234),
                   .cpu_index = 5,
                   .node_code = code::high_cpu_util_boost,
                   .release = true,
                   .result = 6,
                   .node = Node::high_cpu_util_boost,
                   .written = "1234 0"},
        RequestRow{.name = "high_cpu_util_boost_payload_zero",
                   .stamped_value = fresh(0),
                   .node_code = code::high_cpu_util_boost,
                   .result = 3,
                   .node = Node::high_cpu_util_boost,
                   .written = "0 2"},
        // low_latency_boost and thread_pipeline: the same with hint 1.
        RequestRow{.name = "low_latency_boost_fresh",
                   .stamped_value = fresh(4321),
                   .node_code = code::low_latency_boost,
                   .result = 6,
                   .node = Node::low_latency_boost,
                   .written = "4321 1"},
        RequestRow{.name = "low_latency_boost_stale",
                   .stamped_value = stale(4321),
                   .node_code = code::low_latency_boost,
                   .result = 3,
                   .node = Node::low_latency_boost,
                   .written = "0 1"},
        RequestRow{.name = "low_latency_boost_release",
                   .stamped_value = stale(4321),
                   .node_code = code::low_latency_boost,
                   .release = true,
                   .result = 6,
                   .node = Node::low_latency_boost,
                   .written = "4321 0"},
        RequestRow{.name = "thread_pipeline_fresh",
                   .stamped_value = fresh(777),
                   .cpu_index = 6,
                   .node_code = code::thread_pipeline,
                   .result = 5,
                   .node = Node::thread_pipeline,
                   .written = "777 1"},
        RequestRow{.name = "thread_pipeline_stale",
                   .stamped_value = stale(777),
                   .cpu_index = 6,
                   .node_code = code::thread_pipeline,
                   .result = 3,
                   .node = Node::thread_pipeline,
                   .written = "0 1"},
        RequestRow{.name = "thread_pipeline_release",
                   .stamped_value = fresh(777),
                   .cpu_index = 6,
                   .node_code = code::thread_pipeline,
                   .release = true,
                   .result = 5,
                   .node = Node::thread_pipeline,
                   .written = "777 0"},
        RequestRow{.name = "thread_pipeline_payload_zero",
                   .stamped_value = fresh(0),
                   .node_code = code::thread_pipeline,
                   .result = 3,
                   .node = Node::thread_pipeline,
                   .written = "0 1"},
        // Thread ids are printed unsigned after widening the signed payload.
        RequestRow{.name = "thread_payload_0x8000",
                   .stamped_value = fresh(0x8000),
                   .node_code = code::low_latency_boost,
                   .result = 12,
                   .node = Node::low_latency_boost,
                   .written = "4294934528 1"},
        RequestRow{.name = "thread_value_minus_one_released",
                   .stamped_value = -1,
                   .node_code = code::thread_pipeline,
                   .release = true,
                   .result = 12,
                   .node = Node::thread_pipeline,
                   .written = "4294967295 0"},
        RequestRow{.name = "thread_value_minus_one_is_no_reset",
                   .stamped_value = -1,
                   .node_code = code::high_cpu_util_boost,
                   .result = 3,
                   .node = Node::high_cpu_util_boost,
                   .written = "0 2"},
        // Nothing is written for code 23, unknown codes, or CPU numbers
        // outside 0-7, whatever the node.
        RequestRow{.name = "no_node_code_23",
                   .stamped_value = fresh(50),
                   .node_code = code::no_node,
                   .result = -1},
        RequestRow{.name = "no_node_code_23_release",
                   .stamped_value = fresh(50),
                   .node_code = code::no_node,
                   .release = true,
                   .result = -1},
        RequestRow{.name = "unknown_code",
                   .stamped_value = fresh(50),
                   .node_code = unknown_code,
                   .result = -1},
        RequestRow{
            .name = "unknown_code_negative", .stamped_value = -1, .node_code = -1, .result = -1},
        RequestRow{.name = "cpu_index_8",
                   .stamped_value = -1,
                   .cpu_index = 8,
                   .node_code = code::cpu_boost,
                   .result = -1},
        RequestRow{.name = "cpu_index_minus_1",
                   .stamped_value = fresh(50),
                   .cpu_index = -1,
                   .node_code = code::cpu_boost,
                   .result = -1},
        RequestRow{.name = "cpu_index_8_gpu",
                   .stamped_value = -1,
                   .cpu_index = 8,
                   .node_code = code::gpu_boost,
                   .result = -1},
        RequestRow{.name = "cpu_index_min_thread",
                   .stamped_value = fresh(1234),
                   .cpu_index = INT16_MIN,
                   .node_code = code::low_latency_boost,
                   .release = true,
                   .result = -1}),
    RowName());

// Unlike ApplyValue, these tests neither capture nor clear the nodes first. Those that expect an
// exact text such as "10" rely on the CPU nodes starting out empty, since leftover bytes would
// follow the new ones.
class ApplyValueState : public NodeTest<::testing::Test> {
 protected:
  ApplyValueState() : NodeTest(captured_gpu_text) {}
};

// A path remembered from the first call would send "20" to the old file and leave the cpu5 file
// empty.
TEST_F(ApplyValueState, ReadsPathVariablesAfreshAtEveryCall) {
  ASSERT_EQ(apply_value(fresh(10), 4, code::cpu_boost, false), 2);
  EXPECT_EQ(nodes_.read(Node::cpu4), "10");

  // Only the variable for CPU 4 changes; it now names the file of CPU 5. The requests keep index 4
  // throughout.
  nodes_.redirect(Node::cpu4, nodes_.path(Node::cpu5));
  ASSERT_EQ(apply_value(fresh(20), 4, code::cpu_boost, false), 2);
  // nodes_.read still looks at the original cpu4 file after the redirect, so "10" shows that the
  // second request left it alone.
  EXPECT_EQ(nodes_.read(Node::cpu4), "10");
  EXPECT_EQ(nodes_.read(Node::cpu5), "20");
}

TEST_F(ApplyValueState, ReadsKeyCodeAfreshAtEveryCall) {
  // The XOR flips the low eight bits, so this key differs from the access constant whatever the
  // constant is.
  constexpr std::uint16_t other_key = access_constant ^ 0x00FFU;
  key_code = other_key;
  // EXPECT rather than ASSERT here and in the next check, so a mismatch does not end the test
  // before initLibrary puts the key back.
  EXPECT_EQ(apply_value(model::under_key(fresh(60), other_key), 1, code::cpu_boost, false), 2);
  // fresh() stamps for the access constant, so while key_code holds the other key this request is
  // refused, although its payload is valid.
  EXPECT_EQ(apply_value(fresh(70), 2, code::cpu_boost, false), -1);
  // Stores the access constant in key_code again, after which the same kind of request that was
  // just refused is accepted.
  initLibrary();
  EXPECT_EQ(apply_value(fresh(70), 2, code::cpu_boost, false), 2);
  EXPECT_EQ(nodes_.read(Node::cpu1), "60");
  EXPECT_EQ(nodes_.read(Node::cpu2), "70");
}

// Writing "9" over "12345\n" replaces the first byte and keeps the rest. Truncation would leave
// "9", and appending would leave "12345\n9".
TEST_F(ApplyValueState, OverwritesFromTheStartWithoutTruncating) {
  nodes_.put(Node::cpu0, "12345\n");
  // The result is 1, the bytes written by this call, not the 6 bytes the file still holds.
  ASSERT_EQ(apply_value(fresh(9), 0, code::cpu_boost, false), 1);
  EXPECT_EQ(nodes_.read(Node::cpu0), "92345\n");
}

}  // namespace
}  // namespace vanto::testing
