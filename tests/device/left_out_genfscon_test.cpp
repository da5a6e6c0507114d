// SPDX-License-Identifier: Apache-2.0
// The boot whose policy lacks the kit's genfscon line of policy7's boost node
// (run_device_tests.sh boots it after the whole suite, and runs these rows
// alone). The node then keeps the label of the path above it, which the
// client may not write: the library's request fails with EACCES although the
// file modes let the client write, and the kernel logs the denial. The nodes
// whose lines are there are untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "fixture/row_name.h"
#include "kernel_log.h"
#include "kernel_record.h"
#include "selinux_context.h"
#include "vanto_ctl_run.h"
#include "vanto_support/model/node_codes.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::device {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// The line left out, as the kit's genfs_contexts has it, and the label that
// the stand-in's line for /devices/system/cpu gives the node without it.
constexpr const char* left_out_line =
    "genfscon sysfs /devices/system/cpu/cpufreq/policy7/drem/boost "
    "u:object_r:vanto_sysfs_cpu_boost:s0";
constexpr const char* label_without_the_line = "u:object_r:sysfs_devices_system_cpu:s0";

// The rows fail rather than skip in another boot, so that a boot that loaded
// the wrong policy cannot pass them; the boot with the kit's whole policy
// leaves them out by name.
template <typename Base = ::testing::Test>
class LeftOutGenfsconTest : public DeviceTest<Base> {
 protected:
  void SetUp() override {
    DeviceTest<Base>::SetUp();
    if (::testing::Test::IsSkipped()) {
      return;
    }
    ASSERT_EQ(read_node(policy_record).text, "left-out-genfscon\n")
        << "these rows need the boot with the policy that lacks " << left_out_line;
  }
};

using LeftOutGenfscon = LeftOutGenfsconTest<>;

TEST_F(LeftOutGenfscon, NodeKeepsTheLabelOfThePathAbove) {
  EXPECT_EQ(file_label(policy7_boost), label_without_the_line);
  EXPECT_NE(file_label(policy7_boost), cpu_boost_label);
  EXPECT_EQ(file_label(policy4_boost), cpu_boost_label);
}

// A raise of each CPU: the one whose node lost its line is refused by the
// policy, the others are written as before.
struct RaiseRow {
  const char* name;
  std::int16_t cpu_index;
  const char* node;
  bool refused;
};

class LeftOutGenfsconRaises : public LeftOutGenfsconTest<::testing::TestWithParam<RaiseRow>> {};

TEST_P(LeftOutGenfsconRaises, FailOnlyOnTheNodeWithoutItsLabel) {
  const RaiseRow& row = GetParam();
  const StoreWatch stores;
  const DenialWatch denials;

  errno = 0;
  const std::int32_t result =
      apply_value(zel_vanto_secure_mint(77), row.cpu_index, model::code::cpu_boost, false);
  const int error = errno;

  if (row.refused) {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(stores.stores(), std::vector<Store>{});
    EXPECT_EQ(denials.denials(1), (std::vector<Denial>{{"write", own_comm(), "boost", client_domain,
                                                        label_without_the_line, "file"}}));
  } else {
    EXPECT_EQ(result, 2);
    EXPECT_EQ(stores.stores(), std::vector<Store>{taken(row.node, "77", "77")});
  }
}

INSTANTIATE_TEST_SUITE_P(Cpus, LeftOutGenfsconRaises,
                         ::testing::Values(RaiseRow{"cpu7", 7, policy7_boost, true},
                                           RaiseRow{"cpu4", 4, policy4_boost, false},
                                           RaiseRow{"cpu0", 0, policy0_boost, false}),
                         testing::RowName{});

// Disabled until vanto-ctl check compares each node's label with the kit's:
// then it fails on the node, naming the label it found, the one the kit
// expects and the genfscon line that is missing.
TEST_F(LeftOutGenfscon, CheckNamesTheLabelAndTheMissingLine) {
  const CtlRun check = run_vanto_ctl({"check"});

  EXPECT_EQ(check.run.exit_status, 1) << check.run.out << check.run.err;
  for (const char* words : {label_without_the_line, cpu_boost_label, left_out_line}) {
    EXPECT_NE(check.run.out.find(words), std::string::npos) << words << " in:\n" << check.run.out;
  }
  EXPECT_EQ(check.stores, std::vector<Store>{});
}

}  // namespace
}  // namespace vanto::device
