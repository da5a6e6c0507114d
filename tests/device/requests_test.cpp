// SPDX-License-Identifier: Apache-2.0
// Requests through the library's own paths, as the device kernel's nodes take
// them: what apply_value returns, the bytes each node's store received in one
// write, and what the node shows after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "fixture/row_name.h"
#include "kernel_record.h"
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
using model::code::no_node;
using model::code::thread_pipeline;

// A code for which the library is expected to return -1 and leave the nodes without a store, the
// same outcome as for no_node.
constexpr std::int16_t unknown_code = 39;
// As a value sent without a stamp, it makes the CPU node take "0" and the GPU node its boot value.
// A thread node has no such reset: there a release of -1 is written as thread id 4294967295.
constexpr std::int32_t reset = -1;
// Four digits, so a thread node's text such as "1234 2" is 6 bytes long, which is the result that
// its rows expect.
constexpr std::int32_t thread_id = 1234;

// The GPU node is the one a client may read; the others are write-only to it.
bool client_reads(const std::string& node) { return node == gpu_node; }

// One request and its expected outcome. A row that names a node expects the length of its text as
// the result, so "1234 2" goes with 6; a row without one expects -1. The rows use designated
// initializers, which C++ requires in the order of the fields here, so a field that moves must
// move in the rows too.
struct RequestRow {
  const char* name;
  Request request;
  std::int32_t result;
  // Left null by the rows whose request must fail before any write; the test then expects an empty
  // list of stores.
  const char* node = nullptr;  // the one node written, if any
  // Without a newline: the library sends none, and the record strips the one that the node shows.
  const char* bytes = "";      // what its store received, and what it shows after
};

class Requests : public DeviceTest<::testing::TestWithParam<RequestRow>> {};

// Sends the row's request and checks it from both sides: the result that the library returned, and
// the stores that the driver recorded meanwhile. A result of -1 alone would not show that a node
// was left untouched, so the record is compared in those rows as well.
TEST_P(Requests, ReachTheKernelAsOneStoreOfTheNodesText) {
  const RequestRow& row = GetParam();

  const Sent sent = send(row.request);

  EXPECT_EQ(sent.result, row.result);
  // Must return here: the checks below build strings from row.node, and a std::string made from a
  // null pointer is undefined behaviour.
  if (row.node == nullptr) {
    EXPECT_EQ(sent.stores, std::vector<Store>{});
    return;
  }
  // The whole list is compared, so a text split over two writes, or a second write to another
  // node, fails the row even when the node ends up with the right value.
  EXPECT_EQ(sent.stores, std::vector<Store>{taken(row.node, row.bytes, row.bytes)});
  // A read of the other nodes would fail on their modes, so for them the value shown comes from
  // the driver's record alone. The GPU node is also read directly, and its text ends in a newline
  // that the record leaves out.
  if (client_reads(row.node)) {
    EXPECT_EQ(read_node(row.node).text, std::string(row.bytes) + "\n");
  }
}

// The payload is taken as 16 signed bits, so 0x8000 (32768) becomes -32768. The CPU node gets that
// text as it is, 6 bytes. A thread node gets it as an unsigned 32-bit number, 4294967296 - 32768 =
// 4294934528, and with " 2" the text is 12 bytes. A stale stamp stops a CPU or GPU raise, but a
// thread request still writes, with id 0. The last row shows that a CPU number of 8 fails a
// request even for the GPU node, which belongs to no CPU.
INSTANTIATE_TEST_SUITE_P(
    NodeTable, Requests,
    ::testing::Values(
        // CPU boost: -1 resets without a stamp, a fresh non-zero payload raises.
        RequestRow{.name = "cpu_reset",
                   .request = {.stamp = Stamp::none,
                               .value = reset,
                               .cpu_index = 4,
                               .node_code = cpu_boost},
                   .result = 1,
                   .node = policy4_boost,
                   .bytes = "0"},
        RequestRow{
            .name = "cpu_raise",
            .request = {.stamp = Stamp::fresh, .value = 50, .cpu_index = 4, .node_code = cpu_boost},
            .result = 2,
            .node = policy4_boost,
            .bytes = "50"},
        RequestRow{.name = "cpu_raise_lowest_payload",
                   .request = {.stamp = Stamp::fresh,
                               .value = 0x8000,
                               .cpu_index = 7,
                               .node_code = cpu_boost},
                   .result = 6,
                   .node = policy7_boost,
                   .bytes = "-32768"},
        RequestRow{
            .name = "cpu_stale",
            .request = {.stamp = Stamp::stale, .value = 50, .cpu_index = 4, .node_code = cpu_boost},
            .result = -1},
        RequestRow{
            .name = "cpu_payload_zero",
            .request = {.stamp = Stamp::fresh, .value = 0, .cpu_index = 4, .node_code = cpu_boost},
            .result = -1},
        // GPU: a fresh payload raises, -1 restores the captured boot value.
        RequestRow{.name = "gpu_raise",
                   .request = {.stamp = Stamp::fresh, .value = 90, .node_code = gpu_boost},
                   .result = 2,
                   .node = gpu_node,
                   .bytes = "90"},
        RequestRow{.name = "gpu_restore",
                   .request = {.stamp = Stamp::none, .value = reset, .node_code = gpu_boost},
                   .result = 2,
                   .node = gpu_node,
                   .bytes = "60"},
        RequestRow{.name = "gpu_stale",
                   .request = {.stamp = Stamp::stale, .value = 90, .node_code = gpu_boost},
                   .result = -1},
        // Thread nodes: a stale stamp writes thread id 0, a release needs no
        // stamp, and the thread id goes out unsigned.
        RequestRow{.name = "high_cpu_util_boost_fresh",
                   .request = {.stamp = Stamp::fresh,
                               .value = thread_id,
                               .node_code = high_cpu_util_boost},
                   .result = 6,
                   .node = high_cpu_util_boost_node,
                   .bytes = "1234 2"},
        RequestRow{.name = "high_cpu_util_boost_stale",
                   .request = {.stamp = Stamp::stale,
                               .value = thread_id,
                               .node_code = high_cpu_util_boost},
                   .result = 3,
                   .node = high_cpu_util_boost_node,
                   .bytes = "0 2"},
        RequestRow{.name = "high_cpu_util_boost_release",
                   .request = {.stamp = Stamp::stale,
                               .value = thread_id,
                               .node_code = high_cpu_util_boost,
                               .release = true},
                   .result = 6,
                   .node = high_cpu_util_boost_node,
                   .bytes = "1234 0"},
        RequestRow{
            .name = "high_cpu_util_boost_payload_0x8000",
            .request = {.stamp = Stamp::fresh, .value = 0x8000, .node_code = high_cpu_util_boost},
            .result = 12,
            .node = high_cpu_util_boost_node,
            .bytes = "4294934528 2"},
        RequestRow{
            .name = "low_latency_fresh",
            .request = {.stamp = Stamp::fresh, .value = thread_id, .node_code = low_latency_boost},
            .result = 6,
            .node = low_latency_node,
            .bytes = "1234 1"},
        RequestRow{
            .name = "low_latency_stale",
            .request = {.stamp = Stamp::stale, .value = thread_id, .node_code = low_latency_boost},
            .result = 3,
            .node = low_latency_node,
            .bytes = "0 1"},
        RequestRow{.name = "low_latency_release",
                   .request = {.stamp = Stamp::stale,
                               .value = thread_id,
                               .node_code = low_latency_boost,
                               .release = true},
                   .result = 6,
                   .node = low_latency_node,
                   .bytes = "1234 0"},
        RequestRow{
            .name = "pipeline_fresh",
            .request = {.stamp = Stamp::fresh, .value = thread_id, .node_code = thread_pipeline},
            .result = 6,
            .node = pipeline_node,
            .bytes = "1234 1"},
        RequestRow{
            .name = "pipeline_stale",
            .request = {.stamp = Stamp::stale, .value = thread_id, .node_code = thread_pipeline},
            .result = 3,
            .node = pipeline_node,
            .bytes = "0 1"},
        RequestRow{.name = "pipeline_release",
                   .request = {.stamp = Stamp::stale,
                               .value = thread_id,
                               .node_code = thread_pipeline,
                               .release = true},
                   .result = 6,
                   .node = pipeline_node,
                   .bytes = "1234 0"},
        RequestRow{.name = "pipeline_release_of_minus_one",
                   .request = {.stamp = Stamp::none,
                               .value = -1,
                               .node_code = thread_pipeline,
                               .release = true},
                   .result = 12,
                   .node = pipeline_node,
                   .bytes = "4294967295 0"},
        // Requests that reach no node.
        RequestRow{.name = "no_node_code",
                   .request = {.stamp = Stamp::fresh, .value = 50, .node_code = no_node},
                   .result = -1},
        RequestRow{.name = "unknown_code",
                   .request = {.stamp = Stamp::fresh, .value = 50, .node_code = unknown_code},
                   .result = -1},
        RequestRow{
            .name = "cpu_number_out_of_range",
            .request = {.stamp = Stamp::fresh, .value = 90, .cpu_index = 8, .node_code = gpu_boost},
            .result = -1}),
    testing::RowName{});

// A value that the GPU driver refuses: the library returns -1, the store was
// refused with EINVAL, and the node keeps its value.
struct RefusedRow {
  const char* name;
  // Only the low 16 bits carry the number, read as signed.
  std::int32_t payload;
  // The text that the driver receives and refuses.
  const char* bytes;
};

class RefusedValues : public DeviceTest<::testing::TestWithParam<RefusedRow>> {};

// Unlike a stale stamp, which also returns -1, a refused value does reach the driver, so one store
// is expected in the record. The row expects the boot value afterwards, so the node must hold that
// value when the row starts.
TEST_P(RefusedValues, LeaveTheNodeAsItWas) {
  const RefusedRow& row = GetParam();

  // The stamp has to be fresh: with a stale one the request would end before the driver could
  // refuse anything.
  const Sent sent = send({.stamp = Stamp::fresh, .value = row.payload, .node_code = gpu_boost});

  EXPECT_EQ(sent.result, -1);
  // The record keeps a refused store with -EINVAL as its result, and shows the value that the node
  // held before it.
  EXPECT_EQ(sent.stores, std::vector<Store>{refused(gpu_node, row.bytes, EINVAL,
                                                    std::to_string(gpu_percent_at_boot))});
  // Read through the library's own path, which leads by the class link to the same node as
  // gpu_node.
  EXPECT_EQ(read_node(gpu_boost_path).text, gpu_text_at_boot);
}

// The range of 0 to 100 is the driver's: the library passes on both values as text. 0xFFFB is
// 65531, which as 16 signed bits is 65531 - 65536 = -5.
INSTANTIATE_TEST_SUITE_P(GpuRange, RefusedValues,
                         ::testing::Values(RefusedRow{"above_100", 150, "150"},
                                           RefusedRow{"below_0", 0xFFFB, "-5"}),
                         testing::RowName{});

// The CPUs of one cluster share their policy's node: cpuN/cpufreq is a symlink
// to ../cpufreq/policyK.
struct ClusterRow {
  const char* name;
  std::int16_t cpu_index;
  // The last part of the link's target, as in "../cpufreq/policy4".
  const char* policy;
  // The path under the policy, since the record names a node by its own path and not by the cpuN
  // path that the library opened.
  const char* node;
};

class Clusters : public DeviceTest<::testing::TestWithParam<ClusterRow>> {};

// Checks the sharing twice: by the node that the driver says was written, and by the target of the
// CPU's cpufreq link. CPU 5, for example, sends 15, which must arrive at policy4's node, while its
// link reads "../cpufreq/policy4".
TEST_P(Clusters, EachCpuWritesItsPolicysNode) {
  const ClusterRow& row = GetParam();
  const std::string link =
      "/sys/devices/system/cpu/cpu" + std::to_string(row.cpu_index) + "/cpufreq";
  // Gives each CPU a value of its own, 10 to 17, so a store can be traced to the CPU that asked
  // for it. All have two digits, so the expected result is 2.
  const std::string boost = std::to_string(10 + row.cpu_index);

  const Sent sent = send({.stamp = Stamp::fresh,
                          .value = 10 + row.cpu_index,
                          .cpu_index = row.cpu_index,
                          .node_code = cpu_boost});

  EXPECT_EQ(sent.result, static_cast<std::int32_t>(boost.size()));
  EXPECT_EQ(sent.stores, std::vector<Store>{taken(row.node, boost, boost)});
  // readlink adds no terminating null and cuts a longer target without an error. The targets
  // expected here have 18 characters, well within the 64.
  std::array<char, 64> target{};
  const ssize_t length = readlink(link.c_str(), target.data(), target.size());
  // Has to stop the test on failure: a length of -1 cast to std::size_t below would make the
  // string read far past the array.
  ASSERT_GT(length, 0) << link;
  EXPECT_EQ(std::string(target.data(), static_cast<std::size_t>(length)),
            std::string("../cpufreq/") + row.policy);
}

// The clusters are CPUs 0 to 3, 4 to 6, and 7 alone, each policy bearing the number of its first
// CPU.
INSTANTIATE_TEST_SUITE_P(Policies, Clusters,
                         ::testing::Values(ClusterRow{"cpu0", 0, "policy0", policy0_boost},
                                           ClusterRow{"cpu1", 1, "policy0", policy0_boost},
                                           ClusterRow{"cpu2", 2, "policy0", policy0_boost},
                                           ClusterRow{"cpu3", 3, "policy0", policy0_boost},
                                           ClusterRow{"cpu4", 4, "policy4", policy4_boost},
                                           ClusterRow{"cpu5", 5, "policy4", policy4_boost},
                                           ClusterRow{"cpu6", 6, "policy4", policy4_boost},
                                           ClusterRow{"cpu7", 7, "policy7", policy7_boost}),
                         testing::RowName{});

using SharedPolicy = DeviceTest<>;

// CPUs 4 and 6 have different paths but one node, so the second raise replaces the first and the
// node shows 66. Each Sent holds the stores of its own request only, which is why the second list
// does not repeat the 44.
TEST_F(SharedPolicy, TwoCpusOfAClusterWriteOneNode) {
  const Sent first =
      send({.stamp = Stamp::fresh, .value = 44, .cpu_index = 4, .node_code = cpu_boost});
  const Sent second =
      send({.stamp = Stamp::fresh, .value = 66, .cpu_index = 6, .node_code = cpu_boost});

  EXPECT_EQ(first.stores, std::vector<Store>{taken(policy4_boost, "44", "44")});
  EXPECT_EQ(second.stores, std::vector<Store>{taken(policy4_boost, "66", "66")});
}

// The write-only nodes refuse a read-write open by a client that is not root,
// which the library's write-only open passes: its open flags decide whether a
// request reaches the node at all.
struct WriteOnlyRow {
  const char* name;
  // A pointer to the variable, so the path is read when the test runs and not when the table of
  // rows is built.
  const char* const* path;  // the library's path variable
  Request request;
  const char* node;
  const char* bytes;
};

class WriteOnlyNodes : public DeviceTest<::testing::TestWithParam<WriteOnlyRow>> {};

// Tries the same path in both ways, first with a plain read-write open and then through the
// library. The checks wait until both are done, so a failure report covers the two together.
TEST_P(WriteOnlyNodes, RefuseAReadWriteOpenButTakeTheLibrarysRequest) {
  const WriteOnlyRow& row = GetParam();

  // Cleared so that an open that succeeds leaves 0 here and not an error from an earlier call.
  errno = 0;
  // O_RDWR needs both permissions, and the client has only write: as the owner under mode 0220 of
  // the boost node, and through the write bits for others under 0622 of root's sysctl node.
  const int fd = open(*row.path, O_RDWR | O_CLOEXEC);
  // Saved at once, because close and the request below may change errno.
  const int open_error = errno;
  // Reached only when the node wrongly allows the open; the descriptor is closed so that the
  // failing test does not leak it.
  if (fd >= 0) {
    (void)close(fd);
  }
  const Sent sent = send(row.request);

  EXPECT_EQ(fd, -1);
  EXPECT_EQ(open_error, EACCES);
  // The library returns the number of bytes written: 2 for "55", 6 for "4321 1".
  EXPECT_EQ(sent.result, static_cast<std::int32_t>(std::string(row.bytes).size()));
  EXPECT_EQ(sent.stores, std::vector<Store>{taken(row.node, row.bytes, row.bytes)});
}

// One row for each kind of write-only node: a sysfs node that the client owns, and a sysctl node
// that stays root's.
INSTANTIATE_TEST_SUITE_P(
    Modes, WriteOnlyNodes,
    ::testing::Values(
        WriteOnlyRow{
            .name = "cpu_boost",
            .path = &cpu_boost_path[5],
            .request = {.stamp = Stamp::fresh, .value = 55, .cpu_index = 5, .node_code = cpu_boost},
            .node = policy4_boost,
            .bytes = "55"},
        WriteOnlyRow{
            .name = "low_latency",
            .path = &low_latency_boost_path,
            .request = {.stamp = Stamp::fresh, .value = 4321, .node_code = low_latency_boost},
            .node = low_latency_node,
            .bytes = "4321 1"}),
    testing::RowName{});

}  // namespace
}  // namespace vanto::device
