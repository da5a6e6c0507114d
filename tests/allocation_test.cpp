// SPDX-License-Identifier: Apache-2.0
// No call of the library touches the heap: every operation, failure paths
// included, runs while each call into malloc and its relatives, and into
// operator new and delete, is counted, and the count must stay 0. Each row
// also checks its result and what it wrote, so that it shows which path ran.
#include <gtest/gtest.h>

#include <ctime>

#include <cstdint>
#include <limits>

#include "support/allocation_counter.h"
#include "support/fake_clock.h"
#include "support/node_sandbox.h"
#include "support/requests.h"
#include "support/row_name.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

using vanto::testing::PrintTo;

class Allocations : public ::testing::Test {
 protected:
  // The host's log library stamps each line with the local time, and the C
  // library allocates once per process when it first loads the time zone.
  // That happens here, before counting, so that the counts are the library's.
  static void SetUpTestSuite() { tzset(); }

  void SetUp() override {
    if (!allocation_counting_works()) {
      GTEST_SKIP() << "another allocator (a sanitizer's or valgrind's) takes malloc's calls";
    }
  }
};

// ---- The small operations -------------------------------------------------

struct CallRow {
  const char* name;
  std::int64_t (*call)();
  std::int64_t result;
};

class SmallCall : public Allocations, public ::testing::WithParamInterface<CallRow> {};

TEST_P(SmallCall, AllocatesNothing) {
  const CallRow& row = GetParam();
  FakeClock clock(now_seconds, now_microseconds);
  key_code = 0;

  AllocationCounter counter;
  const std::int64_t result = row.call();
  const std::size_t allocations = counter.stop();

  initLibrary();
  EXPECT_EQ(allocations, 0U);
  EXPECT_EQ(result, row.result);
}

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Operations, SmallCall,
    ::testing::Values(
        CallRow{"init_library",
                []() -> std::int64_t {
                  initLibrary();
                  return key_code;
                },
                access_constant},
        CallRow{"create_key_code",
                []() -> std::int64_t {
                  create_key_code();
                  return key_code;
                },
                access_constant},
        CallRow{"get_tid_fresh",
                []() -> std::int64_t {
                  initLibrary();
                  return get_tid(fresh(77));
                },
                77},
        CallRow{"get_tid_refused", []() -> std::int64_t { return get_tid(fresh(77)); }, 0},
        CallRow{"extract_value_stale",
                []() -> std::int64_t {
                  initLibrary();
                  return extract_value(stale(77), false);
                },
                0},
        CallRow{"extract_value_skipped",
                []() -> std::int64_t { return extract_value(stale(77), true); }, 77},
        CallRow{"node_index", []() -> std::int64_t { return get_sysfs_node_index(gpu_boost); }, 1},
        CallRow{"node_index_unknown", []() -> std::int64_t { return get_sysfs_node_index(39); },
                -1},
        CallRow{"g", []() -> std::int64_t { return g(13, 1); }, 2},
        CallRow{"g_zero", []() -> std::int64_t { return g(0, 3); }, 0},
        CallRow{"g_negative_shift", []() -> std::int64_t { return g(6, -1); }, -8},
        CallRow{"g_overflowing_span",
                []() -> std::int64_t { return g(5, int_min) == g(5, int_min); }, 1}),
    RowName());

// ---- apply_value ----------------------------------------------------------

// What the GPU node holds (text, empty) or where its path points instead.
enum class Gpu { text, missing, empty, directory, full_device, null_pointer };

struct ApplyRow {
  const char* name;
  bool captured_before;  // a capture succeeded before the call
  Gpu gpu;               // what the GPU path holds at the call
  NodeTarget target;     // where `node`'s path points at the call
  Node node;
  std::int32_t stamped_value;
  std::int16_t cpu_index;
  std::int16_t node_code;
  bool release;
  std::int32_t result;
  const char* written;  // the bytes of `node`'s own file afterwards
};

class ApplyValueCall : public Allocations, public ::testing::WithParamInterface<ApplyRow> {
 protected:
  void SetUp() override {
    Allocations::SetUp();
    if (IsSkipped()) {
      return;
    }
    const ApplyRow& row = GetParam();
    if (row.captured_before) {
      ASSERT_EQ(apply_value(-1, 0, no_node, false), -1);
      ASSERT_FALSE(is_apply_first_time);
    }
    sandbox_.clear_all();
    point_gpu(row.gpu);
    sandbox_.point(row.node, row.target);
  }

  void point_gpu(Gpu gpu) {
    switch (gpu) {
      case Gpu::text:
        sandbox_.put(Node::gpu, "500\n");
        break;
      case Gpu::empty:
        break;
      case Gpu::missing:
        sandbox_.point(Node::gpu, NodeTarget::missing);
        break;
      case Gpu::directory:
        sandbox_.point(Node::gpu, NodeTarget::directory);
        break;
      case Gpu::full_device:
        sandbox_.point(Node::gpu, NodeTarget::full_device);
        break;
      case Gpu::null_pointer:
        sandbox_.point(Node::gpu, NodeTarget::null_pointer);
        break;
    }
  }

  [[nodiscard]] const NodeSandbox& sandbox() const { return sandbox_; }

 private:
  FakeClock clock_{now_seconds, now_microseconds};
  NodeSandbox sandbox_{"500\n"};
};

TEST_P(ApplyValueCall, AllocatesNothing) {
  const ApplyRow& row = GetParam();
  StderrCapture log;  // a failed capture logs a line

  AllocationCounter counter;
  const std::int32_t result =
      apply_value(row.stamped_value, row.cpu_index, row.node_code, row.release);
  const std::size_t allocations = counter.stop();

  (void)log.finish();
  EXPECT_EQ(allocations, 0U);
  EXPECT_EQ(result, row.result);
  EXPECT_EQ(sandbox().read(row.node), row.written);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ApplyValueCall,
    ::testing::Values(
        // First calls: the capture succeeds, fails to open, reads nothing,
        // cannot read, or reads a device's zeros.
        ApplyRow{"capture_and_restore", false, Gpu::text, NodeTarget::own_file, Node::gpu, -1, 0,
                 gpu_boost, false, 3, "500\n"},
        ApplyRow{"capture_then_nothing", false, Gpu::text, NodeTarget::own_file, Node::gpu,
                 fresh(5), 0, no_node, false, -1, "500\n"},
        ApplyRow{"capture_missing_node", false, Gpu::missing, NodeTarget::own_file, Node::cpu1, -1,
                 1, cpu_boost, false, 1, "0"},
        ApplyRow{"capture_empty_node_restore", false, Gpu::empty, NodeTarget::own_file, Node::gpu,
                 -1, 0, gpu_boost, false, -1, ""},
        ApplyRow{"capture_directory", false, Gpu::directory, NodeTarget::own_file, Node::cpu2,
                 fresh(40), 2, cpu_boost, false, 2, "40"},
        ApplyRow{"capture_full_device", false, Gpu::full_device, NodeTarget::own_file, Node::cpu3,
                 -1, 3, cpu_boost, false, 1, "0"},
        ApplyRow{"capture_null_path", false, Gpu::null_pointer, NodeTarget::own_file, Node::cpu4,
                 -1, 4, cpu_boost, false, 1, "0"},
        // Every kind of request once the capture is done.
        ApplyRow{"cpu_raise", true, Gpu::text, NodeTarget::own_file, Node::cpu5, fresh(1024), 5,
                 cpu_boost, false, 4, "1024"},
        ApplyRow{"cpu_reset", true, Gpu::text, NodeTarget::own_file, Node::cpu5, -1, 5, cpu_boost,
                 false, 1, "0"},
        ApplyRow{"cpu_raise_stale", true, Gpu::text, NodeTarget::own_file, Node::cpu5, stale(10), 5,
                 cpu_boost, false, -1, ""},
        ApplyRow{"cpu_raise_payload_zero", true, Gpu::text, NodeTarget::own_file, Node::cpu5,
                 fresh(0), 5, cpu_boost, false, -1, ""},
        ApplyRow{"gpu_raise", true, Gpu::empty, NodeTarget::own_file, Node::gpu, fresh(-5), 0,
                 gpu_boost, false, 2, "-5"},
        ApplyRow{"gpu_restore", true, Gpu::empty, NodeTarget::own_file, Node::gpu, -1, 0, gpu_boost,
                 false, 3, "500"},
        ApplyRow{"per_task_boost", true, Gpu::text, NodeTarget::own_file, Node::high_cpu_util_boost,
                 fresh(0x8000), 0, high_cpu_util, false, 12, "4294934528 2"},
        ApplyRow{"low_latency_stale", true, Gpu::text, NodeTarget::own_file,
                 Node::low_latency_boost, stale(1234), 0, low_latency, false, 3, "0 1"},
        ApplyRow{"pipeline_release", true, Gpu::text, NodeTarget::own_file, Node::thread_pipeline,
                 stale(777), 6, pipeline, true, 5, "777 0"},
        ApplyRow{"cpu_index_out_of_range", true, Gpu::text, NodeTarget::own_file, Node::cpu0, -1, 8,
                 cpu_boost, false, -1, ""},
        ApplyRow{"unknown_code", true, Gpu::text, NodeTarget::own_file, Node::cpu0, -1, 0, 39,
                 false, -1, ""},
        // Nodes that cannot be written.
        ApplyRow{"missing_node", true, Gpu::text, NodeTarget::missing, Node::cpu6, -1, 6, cpu_boost,
                 false, -1, ""},
        ApplyRow{"directory_node", true, Gpu::text, NodeTarget::directory, Node::low_latency_boost,
                 fresh(9), 0, low_latency, false, -1, ""},
        ApplyRow{"full_node", true, Gpu::text, NodeTarget::full_device, Node::thread_pipeline,
                 fresh(9), 0, pipeline, true, -1, ""},
        ApplyRow{"null_path", true, Gpu::text, NodeTarget::null_pointer, Node::cpu7, -1, 7,
                 cpu_boost, false, -1, ""}),
    RowName());

}  // namespace
}  // namespace vanto::testing
