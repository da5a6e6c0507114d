// SPDX-License-Identifier: Apache-2.0
// What apply_value writes, and where, for each kind of request, once the GPU
// node's original value has been captured.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/fake_clock.h"
#include "support/node_sandbox.h"
#include "support/requests.h"
#include "support/row_name.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

constexpr const char* captured_gpu_text = "500\n";

struct RequestRow {
  const char* name;
  std::int32_t stamped_value;
  std::int16_t cpu_index;
  std::int16_t node_code;
  bool release;
  std::int32_t result;
  std::optional<Node> node;  // the one node written, if any
  const char* written;       // its bytes
};

void PrintTo(const RequestRow& row, std::ostream* out) { *out << row.name; }

class ApplyValue : public ::testing::TestWithParam<RequestRow> {
 protected:
  FakeClock clock_{now_seconds, now_microseconds};
  NodeSandbox sandbox_{captured_gpu_text};
};

TEST_P(ApplyValue, WritesExactlyTheExpectedBytesToTheSelectedNodeOnly) {
  const RequestRow& row = GetParam();
  // Capture the GPU node's "500\n" first, then start from empty nodes so that
  // every byte in a node afterwards is a byte this request wrote.
  ASSERT_EQ(apply_value(-1, 0, no_node, false), -1);
  ASSERT_FALSE(is_apply_first_time);
  ASSERT_EQ(saved_val, 500);
  sandbox_.clear_all();

  EXPECT_EQ(apply_value(row.stamped_value, row.cpu_index, row.node_code, row.release), row.result);

  for (std::size_t i = 0; i < node_count; ++i) {
    const auto node = static_cast<Node>(i);
    const std::string expected = row.node == node ? row.written : "";
    EXPECT_EQ(sandbox_.read(node), expected) << node_name(node);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ApplyValue,
    ::testing::Values(
        // CPU boost: -1 resets without a stamp, a fresh non-zero payload raises.
        RequestRow{"cpu_reset", -1, 4, cpu_boost, false, 1, Node::cpu4, "0"},
        RequestRow{"cpu_reset_cpu0", -1, 0, cpu_boost, false, 1, Node::cpu0, "0"},
        RequestRow{"cpu_boost_fresh", fresh(50), 4, cpu_boost, false, 2, Node::cpu4, "50"},
        RequestRow{"cpu_boost_cpu7", fresh(1024), 7, cpu_boost, false, 4, Node::cpu7, "1024"},
        RequestRow{"cpu_boost_release_is_ignored", fresh(50), 3, cpu_boost, true, 2, Node::cpu3,
                   "50"},
        RequestRow{"cpu_boost_stale", stale(50), 4, cpu_boost, false, -1, {}, ""},
        RequestRow{"cpu_boost_stale_release", stale(50), 4, cpu_boost, true, -1, {}, ""},
        RequestRow{"cpu_boost_payload_zero", fresh(0), 4, cpu_boost, false, -1, {}, ""},
        RequestRow{"cpu_boost_payload_0x8000", fresh(0x8000), 2, cpu_boost, false, 6, Node::cpu2,
                   "-32768"},
        RequestRow{"cpu_boost_low_half_ffff_is_no_reset", fresh(0xFFFF), 1, cpu_boost, false, 2,
                   Node::cpu1, "-1"},
        RequestRow{"cpu_boost_low_half_ffff_stale", stale(0xFFFF), 1, cpu_boost, false, -1, {}, ""},
        // GPU boost: -1 restores the captured value; raising as for the CPU.
        RequestRow{"gpu_restore", -1, 0, gpu_boost, false, 3, Node::gpu, "500"},
        RequestRow{"gpu_restore_any_cpu", -1, 7, gpu_boost, true, 3, Node::gpu, "500"},
        RequestRow{"gpu_boost_fresh", fresh(85), 0, gpu_boost, false, 2, Node::gpu, "85"},
        RequestRow{"gpu_boost_negative", fresh(-5), 0, gpu_boost, false, 2, Node::gpu, "-5"},
        RequestRow{"gpu_boost_stale", stale(85), 0, gpu_boost, false, -1, {}, ""},
        RequestRow{"gpu_boost_payload_zero", fresh(0), 0, gpu_boost, false, -1, {}, ""},
        // Per-task boost: "<tid> 2" granted, "0 2" stale, "<tid> 0" released.
        RequestRow{"high_cpu_util_fresh", fresh(1234), 0, high_cpu_util, false, 6,
                   Node::high_cpu_util_boost, "1234 2"},
        RequestRow{"high_cpu_util_stale", stale(1234), 0, high_cpu_util, false, 3,
                   Node::high_cpu_util_boost, "0 2"},
        RequestRow{"high_cpu_util_release", fresh(1234), 0, high_cpu_util, true, 6,
                   Node::high_cpu_util_boost, "1234 0"},
        RequestRow{"high_cpu_util_release_stale", stale(1234), 5, high_cpu_util, true, 6,
                   Node::high_cpu_util_boost, "1234 0"},
        RequestRow{"high_cpu_util_payload_zero", fresh(0), 0, high_cpu_util, false, 3,
                   Node::high_cpu_util_boost, "0 2"},
        // Low latency and pipeline: the same with hint 1.
        RequestRow{"low_latency_fresh", fresh(4321), 0, low_latency, false, 6,
                   Node::low_latency_boost, "4321 1"},
        RequestRow{"low_latency_stale", stale(4321), 0, low_latency, false, 3,
                   Node::low_latency_boost, "0 1"},
        RequestRow{"low_latency_release", stale(4321), 0, low_latency, true, 6,
                   Node::low_latency_boost, "4321 0"},
        RequestRow{"pipeline_fresh", fresh(777), 6, pipeline, false, 5, Node::thread_pipeline,
                   "777 1"},
        RequestRow{"pipeline_stale", stale(777), 6, pipeline, false, 3, Node::thread_pipeline,
                   "0 1"},
        RequestRow{"pipeline_release", fresh(777), 6, pipeline, true, 5, Node::thread_pipeline,
                   "777 0"},
        RequestRow{"pipeline_payload_zero", fresh(0), 0, pipeline, false, 3, Node::thread_pipeline,
                   "0 1"},
        // Thread ids are printed unsigned after widening the signed payload.
        RequestRow{"thread_payload_0x8000", fresh(0x8000), 0, low_latency, false, 12,
                   Node::low_latency_boost, "4294934528 1"},
        RequestRow{"thread_value_minus_one_released", -1, 0, pipeline, true, 12,
                   Node::thread_pipeline, "4294967295 0"},
        RequestRow{"thread_value_minus_one_is_no_reset", -1, 0, high_cpu_util, false, 3,
                   Node::high_cpu_util_boost, "0 2"},
        // Nothing is written for code 23, unknown codes, or CPU numbers
        // outside 0-7, whatever the node.
        RequestRow{"no_node_code_23", fresh(50), 0, no_node, false, -1, {}, ""},
        RequestRow{"no_node_code_23_release", fresh(50), 0, no_node, true, -1, {}, ""},
        RequestRow{"unknown_code", fresh(50), 0, 39, false, -1, {}, ""},
        RequestRow{"unknown_code_negative", -1, 0, -1, false, -1, {}, ""},
        RequestRow{"cpu_index_8", -1, 8, cpu_boost, false, -1, {}, ""},
        RequestRow{"cpu_index_minus_1", fresh(50), -1, cpu_boost, false, -1, {}, ""},
        RequestRow{"cpu_index_8_gpu", -1, 8, gpu_boost, false, -1, {}, ""},
        RequestRow{"cpu_index_min_thread", fresh(1234), INT16_MIN, low_latency, true, -1, {}, ""}),
    RowName());

class ApplyValueState : public ::testing::Test {
 protected:
  FakeClock clock_{now_seconds, now_microseconds};
  NodeSandbox sandbox_{captured_gpu_text};
};

TEST_F(ApplyValueState, ReadsPathVariablesAfreshAtEveryCall) {
  ASSERT_EQ(apply_value(fresh(10), 4, cpu_boost, false), 2);
  EXPECT_EQ(sandbox_.read(Node::cpu4), "10");

  sandbox_.redirect(Node::cpu4, sandbox_.path(Node::cpu5));
  ASSERT_EQ(apply_value(fresh(20), 4, cpu_boost, false), 2);
  EXPECT_EQ(sandbox_.read(Node::cpu4), "10");
  EXPECT_EQ(sandbox_.read(Node::cpu5), "20");
}

TEST_F(ApplyValueState, ReadsKeyCodeAfreshAtEveryCall) {
  constexpr std::uint16_t other_key = access_constant ^ 0x00FFU;
  key_code = other_key;
  EXPECT_EQ(apply_value(model::under_key(fresh(60), other_key), 1, cpu_boost, false), 2);
  EXPECT_EQ(apply_value(fresh(70), 2, cpu_boost, false), -1);
  initLibrary();
  EXPECT_EQ(apply_value(fresh(70), 2, cpu_boost, false), 2);
  EXPECT_EQ(sandbox_.read(Node::cpu1), "60");
  EXPECT_EQ(sandbox_.read(Node::cpu2), "70");
}

TEST_F(ApplyValueState, OverwritesFromTheStartWithoutTruncating) {
  sandbox_.put(Node::cpu0, "12345\n");
  ASSERT_EQ(apply_value(fresh(9), 0, cpu_boost, false), 1);
  EXPECT_EQ(sandbox_.read(Node::cpu0), "92345\n");
}

}  // namespace
}  // namespace vanto::testing
