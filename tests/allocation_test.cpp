// SPDX-License-Identifier: Apache-2.0
// No call of the library touches the heap: every operation, failure paths
// included, runs while each call into malloc and its relatives, and into
// operator new and delete, is counted, and the count must stay 0. Each row
// also checks its result and what it wrote, so that it shows which path ran.
#include <gtest/gtest.h>

#include <ctime>

#include <cstdint>
#include <limits>

#include "fixture/allocation_counter.h"
#include "fixture/capture.h"
#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "vanto_support/fake_clock.h"
#include "vanto_support/node_directory.h"
#include "vanto_support/stderr_capture.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Base of both parameterised suites below. A test opens its AllocationCounter right before the
// library call and stops it right after, ahead of the expectations, because GoogleTest and the
// helpers that return strings may use the heap themselves.
class Allocations : public ::testing::Test {
 protected:
  // The host's log library stamps each line with the local time, and the C
  // library allocates once per process when it first loads the time zone.
  // That happens here, before counting, so that the counts are the library's.
  static void SetUpTestSuite() { tzset(); }

  // Where the counter cannot see malloc's calls it would report 0 whatever the library did, and
  // the tests would pass without proving anything; they are skipped instead.
  void SetUp() override {
    if (!allocation_counting_works()) {
      GTEST_SKIP() << "another allocator (a sanitizer's or valgrind's) takes malloc's calls";
    }
  }
};

// ---- The small operations -------------------------------------------------

struct CallRow {
  const char* name;
  // A lambda without captures converts to this plain function pointer, so the call through it
  // inside the counted span needs no heap. A std::function could bring allocations of its own.
  std::int64_t (*call)();
  // Results of different widths are widened to 64 bits so that one table can hold them: a 16-bit
  // payload, a node index, the key, or g's 32-bit number.
  std::int64_t result;
};

// Takes calls that need no node files, so the fixture adds nothing to the base; the clock and the
// key are set in the test body.
class SmallCall : public Allocations, public ::testing::WithParamInterface<CallRow> {};

TEST_P(SmallCall, AllocatesNothing) {
  const CallRow& row = GetParam();
  FakeClock clock(now_seconds, now_microseconds);
  // Clears a key left by an earlier test, so a row that needs the key calls initLibrary() itself.
  // get_tid_fresh does so and expects 77; get_tid_refused passes the same kind of stamp without
  // that call and expects 0.
  key_code = 0;

  // Opened after the clock guard and the key are in place, so that their setup stays out of the
  // count.
  AllocationCounter counter;
  const std::int64_t result = row.call();
  const std::size_t allocations = counter.stop();

  // Puts the key back for later tests in the same process, since key_code is a global. It runs
  // after the counter has stopped, so the count covers row.call() alone.
  initLibrary();
  EXPECT_EQ(allocations, 0U);
  EXPECT_EQ(result, row.result);
}

// As g's shift this drives the span out of 32 bits: the top bit of 5 is 2, and 2 - INT32_MIN is
// 2147483650, beyond INT32_MAX. g_by_formula has no value there, so g_overflowing_span has no
// number to expect; it compares two equal calls with each other and expects 1, for true.
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// The results for g follow from g_by_formula. For g(13, 1) the top bit is 3, the field is 13 >> 1
// = 6 and the marker is 1 << (3 - 1) = 4, which leaves 2. For g(6, -1) the shift is 31 modulo 32,
// so the field is 0; the marker is 1 << (2 + 1) = 8, which leaves -8. A value of 0 gives 0 before
// any shift is made.
INSTANTIATE_TEST_SUITE_P(
    Operations, SmallCall,
    ::testing::Values(
        CallRow{"init_library",
                []() -> std::int64_t {
                  // The effect to check is what the call leaves in key_code, so the lambda reads
                  // the key back as its result.
                  initLibrary();
                  return key_code;
                },
                access_constant},
        CallRow{"create_key_code",
                []() -> std::int64_t {
                  // Expected to leave the same key as initLibrary() does.
                  create_key_code();
                  return key_code;
                },
                access_constant},
        CallRow{"get_tid_fresh",
                []() -> std::int64_t {
                  // Called inside the counted span, so this row covers setting up the key as well
                  // as checking the stamp.
                  initLibrary();
                  return get_tid(fresh(77));
                },
                77},
        CallRow{"get_tid_refused", []() -> std::int64_t { return get_tid(fresh(77)); }, 0},
        CallRow{"extract_value_stale",
                []() -> std::int64_t {
                  // With false as the second argument the stamp's age counts, and a stale one
                  // yields 0. The next row passes true and expects 77 from the same stale stamp,
                  // without setting up the key first.
                  initLibrary();
                  return extract_value(stale(77), false);
                },
                0},
        CallRow{"extract_value_skipped",
                []() -> std::int64_t { return extract_value(stale(77), true); }, 77},
        CallRow{"node_index",
                []() -> std::int64_t { return get_sysfs_node_index(code::gpu_boost); }, 1},
        CallRow{"node_index_unknown",
                []() -> std::int64_t { return get_sysfs_node_index(unknown_code); }, -1},
        CallRow{"g", []() -> std::int64_t { return g(13, 1); }, 2},
        CallRow{"g_zero", []() -> std::int64_t { return g(0, 3); }, 0},
        CallRow{"g_negative_shift", []() -> std::int64_t { return g(6, -1); }, -8},
        CallRow{"g_overflowing_span",
                []() -> std::int64_t { return g(5, int_min) == g(5, int_min); }, 1}),
    RowName());

// ---- apply_value ----------------------------------------------------------

// What the GPU node holds (text, empty) or where its path points instead.
enum class Gpu { text, missing, empty, directory, full_device, null_pointer };

// Rows use designated initialisers, which must follow the order of these fields. A field with a
// default may be left out of a row; the others should be named, or they are silently zero or null.
struct ApplyRow {
  const char* name;
  bool captured_before;                      // a capture succeeded before the call
  Gpu gpu;                                   // what the GPU path holds at the call
  PathTarget target = PathTarget::own_file;  // where `node`'s path points at the call
  // The node whose file is compared after the call. For a cpu_boost row it has to agree with
  // cpu_index by hand: Node::cpu5 goes with cpu_index 5. A mismatch would compare a file that the
  // call did not write.
  Node node;
  // A value of -1 asks for a reset instead of carrying a payload: cpu_reset expects "0" in the
  // file and gpu_restore expects the captured "500". The other rows pass a stamp from fresh() or
  // stale().
  std::int32_t stamped_value;
  // Selects the CPU node for code::cpu_boost, from 0 to 7. The row cpu_index_out_of_range passes
  // 8, the first value past the end, and expects -1 with nothing written.
  std::int16_t cpu_index = 0;
  // Two kinds of code lead to no write. code::no_node has a valid index but no node behind it, and
  // unknown_code has no index; both rows expect -1.
  std::int16_t node_code;
  // Matters to the thread nodes, where it turns the hint to 0 and lets a stale stamp keep its
  // payload: thread_pipeline_release expects "777 0" from stale(777). Without it,
  // low_latency_boost_stale expects thread id 0 and hint 1, "0 1".
  bool release = false;
  // The number of bytes written, or -1 when nothing was: 4 for "1024", 2 for "-5", 5 for "777 0".
  std::int32_t result;
  // This is the whole file and not just the bytes of the last write. In capture_and_restore, "500"
  // is laid over the "500\n" already there, so the result is 3 while the file still holds four
  // bytes.
  const char* written;  // the bytes of `node`'s own file afterwards
};

// Brings the library and the node files to the state a row describes, so that the test body is
// left with one apply_value call to count. The order in SetUp() matters: first the capture, then
// the files, then the paths.
class ApplyValueCall : public Allocations, public ::testing::WithParamInterface<ApplyRow> {
 protected:
  void SetUp() override {
    Allocations::SetUp();
    // GTEST_SKIP() in the base returns from the base's SetUp() only, so without this check the
    // rest of the setup would still run for a skipped test.
    if (IsSkipped()) {
      return;
    }
    const ApplyRow& row = GetParam();
    if (row.captured_before) {
      // Has to come before clear_all(): the GPU file still holds the "500\n" it was created with,
      // and that is the number gpu_restore later expects back. If the capture fails, the assertion
      // leaves SetUp() and GoogleTest does not run the test body.
      ASSERT_TRUE(capture_gpu_node());
    }
    // Empties the GPU file too, so a row starts from empty files whether or not a capture came
    // first. An expected "" then shows that the call wrote nothing there.
    nodes_.clear_all();
    point_gpu(row.gpu);
    // Comes after point_gpu(), so for Node::gpu_boost it has the last word: the default own_file
    // would point a redirected GPU path back at its own file. That is why the rows with a missing,
    // directory, device or null GPU path watch a CPU node instead.
    nodes_.point(row.node, row.target);
  }

  // Relies on clear_all() having run. Gpu::empty therefore has nothing left to do, and the cases
  // that move the path leave the GPU node's own file empty.
  void point_gpu(Gpu gpu) {
    switch (gpu) {
      case Gpu::text:
        // The newline ends the digits, so a capture reads 500. It also tells an overwrite from a
        // fresh write: restoring "500" here leaves "500\n", while gpu_restore starts from an empty
        // file and ends with "500".
        nodes_.put(Node::gpu_boost, "500\n");
        break;
      case Gpu::empty:
        break;
      case Gpu::missing:
        nodes_.point(Node::gpu_boost, PathTarget::missing);
        break;
      // On Linux a directory can be opened for reading but read() on it fails, so the capture gets
      // past the open and fails at the next step, unlike with a missing file.
      case Gpu::directory:
        nodes_.point(Node::gpu_boost, PathTarget::directory);
        break;
      // Reading /dev/full yields zero bytes, so the read succeeds but the text has no digit and
      // gives no number. As a row's target the same device opens and then refuses the write, which
      // full_node uses.
      case Gpu::full_device:
        nodes_.point(Node::gpu_boost, PathTarget::full_device);
        break;
      case Gpu::null_pointer:
        nodes_.point(Node::gpu_boost, PathTarget::null_pointer);
        break;
    }
  }

  // Const, so a test body can read the node files but cannot point a path elsewhere once SetUp()
  // is done.
  [[nodiscard]] const NodeDirectory& nodes() const { return nodes_; }

 private:
  // The stamps in the rows are made when the table is built, before any fixture exists. Whether
  // one counts as fresh must therefore depend on this fixed time and not on when the test happens
  // to run.
  FakeClock clock_{now_seconds, now_microseconds};
  // Building the directory also puts the library's state back to its load-time value, so a row
  // with captured_before false makes a first call even when an earlier row has captured. The paths
  // stay valid until the fixture is destroyed, after the test body.
  NodeDirectory nodes_{"500\n"};
};

TEST_P(ApplyValueCall, AllocatesNothing) {
  const ApplyRow& row = GetParam();
  StderrCapture log;  // a failed capture logs a line

  // Opened after the stderr capture is in place, so the flush and the temporary file of its
  // constructor are not counted.
  AllocationCounter counter;
  const std::int32_t result =
      apply_value(row.stamped_value, row.cpu_index, row.node_code, row.release);
  // Has to stop before log.finish(), which appends to a string and may allocate, and before
  // nodes().read(), which returns one.
  const std::size_t allocations = counter.stop();

  (void)log.finish();
  EXPECT_EQ(allocations, 0U);
  EXPECT_EQ(result, row.result);
  // Reads the node's own file even where the row pointed the path elsewhere, so the rows for
  // unwritable nodes expect "".
  EXPECT_EQ(nodes().read(row.node), row.written);
}

// The text for high_cpu_util_boost shows how a payload is widened: 0x8000 is -32768 as a signed
// 16-bit number, which prints as 4294934528 when read as unsigned 32 bits; with a blank and the
// hint 2 that makes 12 bytes. A CPU raise whose stamp is stale or whose payload is 0 expects -1
// and an empty file, whereas the stale thread request still writes. In the first group a failed
// GPU capture does not stop the request: the CPU node is written all the same. Only restoring the
// GPU node without a captured number expects -1.
INSTANTIATE_TEST_SUITE_P(Requests, ApplyValueCall,
                         ::testing::Values(
                             // First calls: the capture succeeds, fails to open, reads nothing,
                             // cannot read, or reads a device's zeros.
                             ApplyRow{.name = "capture_and_restore",
                                      .captured_before = false,
                                      .gpu = Gpu::text,
                                      .node = Node::gpu_boost,
                                      .stamped_value = -1,
                                      .node_code = code::gpu_boost,
                                      .result = 3,
                                      .written = "500\n"},
                             ApplyRow{.name = "capture_then_nothing",
                                      .captured_before = false,
                                      .gpu = Gpu::text,
                                      .node = Node::gpu_boost,
                                      .stamped_value = fresh(5),
                                      .node_code = code::no_node,
                                      .result = -1,
                                      .written = "500\n"},
                             ApplyRow{.name = "capture_missing_node",
                                      .captured_before = false,
                                      .gpu = Gpu::missing,
                                      .node = Node::cpu1,
                                      .stamped_value = -1,
                                      .cpu_index = 1,
                                      .node_code = code::cpu_boost,
                                      .result = 1,
                                      .written = "0"},
                             ApplyRow{.name = "capture_empty_node_restore",
                                      .captured_before = false,
                                      .gpu = Gpu::empty,
                                      .node = Node::gpu_boost,
                                      .stamped_value = -1,
                                      .node_code = code::gpu_boost,
                                      .result = -1,
                                      .written = ""},
                             ApplyRow{.name = "capture_directory",
                                      .captured_before = false,
                                      .gpu = Gpu::directory,
                                      .node = Node::cpu2,
                                      .stamped_value = fresh(40),
                                      .cpu_index = 2,
                                      .node_code = code::cpu_boost,
                                      .result = 2,
                                      .written = "40"},
                             ApplyRow{.name = "capture_full_device",
                                      .captured_before = false,
                                      .gpu = Gpu::full_device,
                                      .node = Node::cpu3,
                                      .stamped_value = -1,
                                      .cpu_index = 3,
                                      .node_code = code::cpu_boost,
                                      .result = 1,
                                      .written = "0"},
                             ApplyRow{.name = "capture_null_path",
                                      .captured_before = false,
                                      .gpu = Gpu::null_pointer,
                                      .node = Node::cpu4,
                                      .stamped_value = -1,
                                      .cpu_index = 4,
                                      .node_code = code::cpu_boost,
                                      .result = 1,
                                      .written = "0"},
                             // Every kind of request once the capture is done.
                             ApplyRow{.name = "cpu_raise",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::cpu5,
                                      .stamped_value = fresh(1024),
                                      .cpu_index = 5,
                                      .node_code = code::cpu_boost,
                                      .result = 4,
                                      .written = "1024"},
                             ApplyRow{.name = "cpu_reset",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::cpu5,
                                      .stamped_value = -1,
                                      .cpu_index = 5,
                                      .node_code = code::cpu_boost,
                                      .result = 1,
                                      .written = "0"},
                             ApplyRow{.name = "cpu_raise_stale",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::cpu5,
                                      .stamped_value = stale(10),
                                      .cpu_index = 5,
                                      .node_code = code::cpu_boost,
                                      .result = -1,
                                      .written = ""},
                             ApplyRow{.name = "cpu_raise_payload_zero",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::cpu5,
                                      .stamped_value = fresh(0),
                                      .cpu_index = 5,
                                      .node_code = code::cpu_boost,
                                      .result = -1,
                                      .written = ""},
                             ApplyRow{.name = "gpu_raise",
                                      .captured_before = true,
                                      .gpu = Gpu::empty,
                                      .node = Node::gpu_boost,
                                      .stamped_value = fresh(-5),
                                      .node_code = code::gpu_boost,
                                      .result = 2,
                                      .written = "-5"},
                             ApplyRow{.name = "gpu_restore",
                                      .captured_before = true,
                                      .gpu = Gpu::empty,
                                      .node = Node::gpu_boost,
                                      .stamped_value = -1,
                                      .node_code = code::gpu_boost,
                                      .result = 3,
                                      .written = "500"},
                             ApplyRow{.name = "high_cpu_util_boost",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::high_cpu_util_boost,
                                      .stamped_value = fresh(0x8000),
                                      .node_code = code::high_cpu_util_boost,
                                      .result = 12,
                                      .written = "4294934528 2"},
                             ApplyRow{.name = "low_latency_boost_stale",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::low_latency_boost,
                                      .stamped_value = stale(1234),
                                      .node_code = code::low_latency_boost,
                                      .result = 3,
                                      .written = "0 1"},
                             ApplyRow{.name = "thread_pipeline_release",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::thread_pipeline,
                                      .stamped_value = stale(777),
                                      .cpu_index = 6,
                                      .node_code = code::thread_pipeline,
                                      .release = true,
                                      .result = 5,
                                      .written = "777 0"},
                             ApplyRow{.name = "cpu_index_out_of_range",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::cpu0,
                                      .stamped_value = -1,
                                      .cpu_index = 8,
                                      .node_code = code::cpu_boost,
                                      .result = -1,
                                      .written = ""},
                             ApplyRow{.name = "unknown_code",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .node = Node::cpu0,
                                      .stamped_value = -1,
                                      .node_code = unknown_code,
                                      .result = -1,
                                      .written = ""},
                             // Nodes that cannot be written.
                             ApplyRow{.name = "missing_node",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .target = PathTarget::missing,
                                      .node = Node::cpu6,
                                      .stamped_value = -1,
                                      .cpu_index = 6,
                                      .node_code = code::cpu_boost,
                                      .result = -1,
                                      .written = ""},
                             ApplyRow{.name = "directory_node",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .target = PathTarget::directory,
                                      .node = Node::low_latency_boost,
                                      .stamped_value = fresh(9),
                                      .node_code = code::low_latency_boost,
                                      .result = -1,
                                      .written = ""},
                             ApplyRow{.name = "full_node",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .target = PathTarget::full_device,
                                      .node = Node::thread_pipeline,
                                      .stamped_value = fresh(9),
                                      .node_code = code::thread_pipeline,
                                      .release = true,
                                      .result = -1,
                                      .written = ""},
                             ApplyRow{.name = "null_path",
                                      .captured_before = true,
                                      .gpu = Gpu::text,
                                      .target = PathTarget::null_pointer,
                                      .node = Node::cpu7,
                                      .stamped_value = -1,
                                      .cpu_index = 7,
                                      .node_code = code::cpu_boost,
                                      .result = -1,
                                      .written = ""}),
                         RowName());

}  // namespace
}  // namespace vanto::testing
