// SPDX-License-Identifier: Apache-2.0
// Requests whose node paths are top-byte-tagged heap strings, as Android's
// allocator hands them out on arm64. The CPU ignores the top byte of an
// address, so the library reads the path as any other; the kernel takes a
// tagged pointer in a system call only from a process that enabled the tagged
// address ABI (PR_SET_TAGGED_ADDR_CTRL, as Android's processes run), and
// without it the open fails with EFAULT. Each row runs in a child of its own,
// so that the control and the path variable it sets stay there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "fixture/row_name.h"
#include "kernel_record.h"
#include "vanto_support/child_process.h"
#include "vanto_support/model/node_codes.h"
#include "zel_vanto_secure.h"

namespace vanto::device {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

using model::code::cpu_boost;
using model::code::gpu_boost;
using model::code::high_cpu_util_boost;
using model::code::low_latency_boost;
using model::code::thread_pipeline;

constexpr std::int32_t thread_id = 1234;
// A tag as a hardware-tagging allocator puts in the top byte.
constexpr std::uintptr_t tag = std::uintptr_t{0x2a} << 56U;

// The path variable that a request of a node code reads.
const char** path_variable(std::int16_t node_code, std::int16_t cpu_index) {
  switch (node_code) {
    case cpu_boost:
      return &cpu_boost_path[cpu_index];
    case gpu_boost:
      return &gpu_boost_path;
    case high_cpu_util_boost:
      return &high_cpu_util_boost_path;
    case low_latency_boost:
      return &low_latency_boost_path;
    default:
      return &thread_pipeline_path;
  }
}

struct TaggedRow {
  const char* name;
  bool tagged_abi;  // PR_SET_TAGGED_ADDR_CTRL enabled before the request
  Request request;
  std::int32_t result;
  const char* node = nullptr;  // the one node written, if any
  const char* bytes = "";      // what its store received, and what it shows after
};

class TaggedPaths : public DeviceTest<::testing::TestWithParam<TaggedRow>> {};

TEST_P(TaggedPaths, ReachTheNodeWithTheTaggedAddressAbi) {
  const TaggedRow& row = GetParam();
  std::array<int, 2> report{-1, -1};
  ASSERT_EQ(pipe2(report.data(), O_CLOEXEC), 0);
  const StoreWatch watch;

  const pid_t child = vanto::testing::fork_child([&] {
    std::int32_t result = -2;  // the control was refused
    if (!row.tagged_abi || prctl(PR_SET_TAGGED_ADDR_CTRL, PR_TAGGED_ADDR_ENABLE, 0, 0, 0) == 0) {
      const char** variable = path_variable(row.request.node_code, row.request.cpu_index);
      // The heap copy of the library's own path, read through a tagged pointer.
      const std::size_t length = std::strlen(*variable) + 1;
      auto* const copy = new char[length];
      std::memcpy(copy, *variable, length);
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
      *variable = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(copy) | tag);
      result = send(row.request).result;
    }
    (void)::write(report[1], &result, sizeof result);
  });
  ::close(report[1]);
  ASSERT_GT(child, 0);
  const std::optional<int> status = vanto::testing::wait_for_child(child);
  std::int32_t result = 0;
  const ssize_t reported = ::read(report[0], &result, sizeof result);
  ::close(report[0]);

  ASSERT_TRUE(status) << "the child's request never returned";
  ASSERT_EQ(reported, static_cast<ssize_t>(sizeof result)) << "the child ended without a report";
  ASSERT_NE(result, -2) << "the kernel refused PR_SET_TAGGED_ADDR_CTRL";
  EXPECT_EQ(result, row.result);
  if (row.node == nullptr) {
    EXPECT_EQ(watch.stores(), std::vector<Store>{});
  } else {
    EXPECT_EQ(watch.stores(), std::vector<Store>{taken(row.node, row.bytes, row.bytes)});
  }
}

INSTANTIATE_TEST_SUITE_P(
    HeapTagged, TaggedPaths,
    ::testing::Values(
        TaggedRow{
            .name = "cpu_raise",
            .tagged_abi = true,
            .request = {.stamp = Stamp::fresh, .value = 55, .cpu_index = 5, .node_code = cpu_boost},
            .result = 2,
            .node = policy4_boost,
            .bytes = "55"},
        TaggedRow{.name = "gpu_raise",
                  .tagged_abi = true,
                  .request = {.stamp = Stamp::fresh, .value = 90, .node_code = gpu_boost},
                  .result = 2,
                  .node = gpu_node,
                  .bytes = "90"},
        TaggedRow{.name = "high_cpu_util_boost",
                  .tagged_abi = true,
                  .request = {.stamp = Stamp::fresh,
                              .value = thread_id,
                              .node_code = high_cpu_util_boost},
                  .result = 6,
                  .node = high_cpu_util_boost_node,
                  .bytes = "1234 2"},
        TaggedRow{
            .name = "low_latency",
            .tagged_abi = true,
            .request = {.stamp = Stamp::fresh, .value = thread_id, .node_code = low_latency_boost},
            .result = 6,
            .node = low_latency_node,
            .bytes = "1234 1"},
        TaggedRow{.name = "pipeline_release",
                  .tagged_abi = true,
                  .request = {.stamp = Stamp::stale,
                              .value = thread_id,
                              .node_code = thread_pipeline,
                              .release = true},
                  .result = 6,
                  .node = pipeline_node,
                  .bytes = "1234 0"},
        // Without the control the kernel refuses the tagged path (EFAULT):
        // the request fails and nothing reaches the node.
        TaggedRow{
            .name = "cpu_raise_without_the_control",
            .tagged_abi = false,
            .request = {.stamp = Stamp::fresh, .value = 55, .cpu_index = 5, .node_code = cpu_boost},
            .result = -1}),
    vanto::testing::RowName{});

}  // namespace
}  // namespace vanto::device
