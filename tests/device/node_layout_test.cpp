// SPDX-License-Identifier: Apache-2.0
// Where the library's default paths lead on the device kernel, the owner,
// mode and SELinux label each node has there, the client the suite runs as,
// and the texts the stand-in driver refuses.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "fixture/row_name.h"
#include "kernel_record.h"
#include "selinux_context.h"
#include "zel_vanto_secure.h"

namespace vanto::device {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

constexpr mode_t boost_mode = 0220;        // write-only, as the kit's fragment leaves it
constexpr mode_t gpu_mode = 0660;          // read-write, as the kit's fragment leaves it
constexpr mode_t thread_hint_mode = 0622;  // the driver's: a sysctl's mode is fixed

std::string link_target(const std::string& link) {
  std::array<char, PATH_MAX> target{};
  const ssize_t length = readlink(link.c_str(), target.data(), target.size());
  return length < 0 ? "" : std::string(target.data(), static_cast<std::size_t>(length));
}

std::string resolved(const std::string& path) {
  std::array<char, PATH_MAX> real{};
  return realpath(path.c_str(), real.data()) == nullptr ? "" : std::string(real.data());
}

struct NodeRow {
  const char* name;
  const char* const* path;   // the library's path variable
  const char* default_path;  // what it holds from load time on
  const char* node;          // the node it resolves to
  uid_t owner;
  mode_t mode;
  const char* label;  // the kit's, on the node's own path
};

class NodePaths : public DeviceTest<::testing::TestWithParam<NodeRow>> {};

TEST_P(NodePaths, LeadToTheDriversNodesWithTheirModesAndLabels) {
  const NodeRow& row = GetParam();
  struct stat status {};

  ASSERT_STREQ(*row.path, row.default_path);
  EXPECT_EQ(resolved(*row.path), row.node);
  ASSERT_EQ(stat(*row.path, &status), 0) << std::generic_category().message(errno);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_uid, row.owner);
  EXPECT_EQ(status.st_mode & 07777U, row.mode);
  EXPECT_EQ(file_label(*row.path), row.label);
}

INSTANTIATE_TEST_SUITE_P(
    Library, NodePaths,
    ::testing::Values(
        NodeRow{"cpu0", &cpu_boost_path[0], "/sys/devices/system/cpu/cpu0/cpufreq/drem/boost",
                policy0_boost, client_uid, boost_mode, cpu_boost_label},
        NodeRow{"cpu1", &cpu_boost_path[1], "/sys/devices/system/cpu/cpu1/cpufreq/drem/boost",
                policy0_boost, client_uid, boost_mode, cpu_boost_label},
        NodeRow{"cpu2", &cpu_boost_path[2], "/sys/devices/system/cpu/cpu2/cpufreq/drem/boost",
                policy0_boost, client_uid, boost_mode, cpu_boost_label},
        NodeRow{"cpu3", &cpu_boost_path[3], "/sys/devices/system/cpu/cpu3/cpufreq/drem/boost",
                policy0_boost, client_uid, boost_mode, cpu_boost_label},
        NodeRow{"cpu4", &cpu_boost_path[4], "/sys/devices/system/cpu/cpu4/cpufreq/drem/boost",
                policy4_boost, client_uid, boost_mode, cpu_boost_label},
        NodeRow{"cpu5", &cpu_boost_path[5], "/sys/devices/system/cpu/cpu5/cpufreq/drem/boost",
                policy4_boost, client_uid, boost_mode, cpu_boost_label},
        NodeRow{"cpu6", &cpu_boost_path[6], "/sys/devices/system/cpu/cpu6/cpufreq/drem/boost",
                policy4_boost, client_uid, boost_mode, cpu_boost_label},
        NodeRow{"cpu7", &cpu_boost_path[7], "/sys/devices/system/cpu/cpu7/cpufreq/drem/boost",
                policy7_boost, client_uid, boost_mode, cpu_boost_label},
        NodeRow{"gpu", &gpu_boost_path, "/sys/class/mavo/mavo-3d0/devfreq/mod_percent", gpu_node,
                client_uid, gpu_mode, gpu_boost_label},
        NodeRow{"high_cpu_util_boost", &high_cpu_util_boost_path,
                "/proc/sys/drem/sched_per_task_boost", high_cpu_util_boost_node, 0,
                thread_hint_mode, sched_hint_label},
        NodeRow{"low_latency", &low_latency_boost_path, "/proc/sys/drem/sched_low_latency",
                low_latency_node, 0, thread_hint_mode, sched_hint_label},
        NodeRow{"pipeline", &thread_pipeline_path, "/proc/sys/drem/sched_pipeline", pipeline_node,
                0, thread_hint_mode, sched_hint_label}),
    testing::RowName{});

// The links that the library's paths cross carry the label of their place:
// the platform's policy labels links in sysfs by path, as files
// (genfs_seclabel_symlinks), and the kit lets its client read those two.
struct LinkRow {
  const char* name;
  const char* link;
  const char* label;
};

class LinkLabels : public DeviceTest<::testing::TestWithParam<LinkRow>> {};

TEST_P(LinkLabels, AreThoseOfTheirPlaceInSysfs) {
  EXPECT_EQ(link_label(GetParam().link), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Crossed, LinkLabels,
    ::testing::Values(LinkRow{"gpu_class_link", "/sys/class/mavo/mavo-3d0", "u:object_r:sysfs:s0"},
                      LinkRow{"cpu0_cpufreq", "/sys/devices/system/cpu/cpu0/cpufreq",
                              "u:object_r:sysfs_devices_system_cpu:s0"},
                      LinkRow{"cpu5_cpufreq", "/sys/devices/system/cpu/cpu5/cpufreq",
                              "u:object_r:sysfs_devices_system_cpu:s0"}),
    testing::RowName{});

using Layout = DeviceTest<>;

TEST_F(Layout, GpuNodeLivesUnderItsPlatformDeviceReachedThroughItsClass) {
  EXPECT_EQ(link_target("/sys/class/mavo/mavo-3d0"),
            "../../devices/platform/mavo-gpu/mavo/mavo-3d0");
  EXPECT_EQ(resolved("/sys/class/mavo/mavo-3d0"), gpu_device);
}

// The effective capabilities, from /proc/self/status.
std::uint64_t effective_capabilities() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
      return std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
    }
  }
  ADD_FAILURE() << "no CapEff line in /proc/self/status";
  return ~std::uint64_t{0};
}

TEST_F(Layout, SuiteRunsAsAClientThatCannotOverrideModes) {
  constexpr std::uint64_t mode_overrides =
      (std::uint64_t{1} << CAP_DAC_OVERRIDE) | (std::uint64_t{1} << CAP_DAC_READ_SEARCH);

  EXPECT_EQ(getuid(), client_uid);
  EXPECT_EQ(geteuid(), client_uid);
  EXPECT_EQ(effective_capabilities() & mode_overrides, 0U);
}

// The bring-up, as root, tried to give a sysctl node away as it gives the sysfs
// nodes: the kernel refuses both.
TEST_F(Layout, BringUpCouldNotChownOrChmodASysctlNode) {
  for (const char* record : {sysctl_chown_record, sysctl_chmod_record}) {
    std::ifstream file(record);
    const std::string printed((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find(sysctl_node_tried), std::string::npos) << record << ": " << printed;
    EXPECT_NE(printed.find(std::generic_category().message(EPERM)), std::string::npos)
        << record << ": " << printed;
  }
}

// Texts the driver refuses with EINVAL, after a text it takes: the refused store
// is recorded and the node keeps the value taken before.
struct RefusalRow {
  const char* name;
  const char* node;
  const char* taken;
  const char* refused;
};

class DriverRefuses : public DeviceTest<::testing::TestWithParam<RefusalRow>> {};

TEST_P(DriverRefuses, MalformedTextsWithEinval) {
  const RefusalRow& row = GetParam();
  const StoreWatch watch;

  EXPECT_EQ(write_node(row.node, row.taken), 0);
  EXPECT_EQ(write_node(row.node, row.refused), EINVAL);

  EXPECT_EQ(watch.stores(),
            (std::vector<Store>{taken(row.node, row.taken, row.taken),
                                refused(row.node, row.refused, EINVAL, row.taken)}));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DriverRefuses,
    ::testing::Values(RefusalRow{"boost_not_a_number", policy0_boost, "7", "abc"},
                      RefusalRow{"boost_with_trailing_text", policy0_boost, "7", "5x"},
                      RefusalRow{"boost_beyond_int", policy0_boost, "7", "2147483648"},
                      RefusalRow{"gpu_above_100", gpu_node, "60", "101"},
                      RefusalRow{"gpu_not_a_number", gpu_node, "60", "sixty"},
                      RefusalRow{"thread_without_value", pipeline_node, "7 1", "7"},
                      RefusalRow{"thread_id_signed", pipeline_node, "7 1", "-7 1"},
                      RefusalRow{"thread_two_blanks", pipeline_node, "7 1", "7  1"},
                      RefusalRow{"thread_three_numbers", pipeline_node, "7 1", "7 1 2"},
                      RefusalRow{"thread_comma", high_cpu_util_boost_node, "7 2", "7,2"},
                      RefusalRow{"thread_id_beyond_32_bits", high_cpu_util_boost_node, "7 2",
                                 "4294967296 2"}),
    testing::RowName{});

}  // namespace
}  // namespace vanto::device
