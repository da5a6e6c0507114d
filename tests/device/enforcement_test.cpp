// SPDX-License-Identifier: Apache-2.0
// The kit's SELinux policy enforced by the device kernel: the suite runs in
// the client's domain, which joins the kit's attribute, and every other row of
// the suite succeeds there; a domain outside the attribute is refused each
// node, and the kernel logs the denial; the client itself gets no more than
// the kit grants.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "fixture/row_name.h"
#include "kernel_log.h"
#include "kernel_record.h"
#include "selinux_context.h"
#include "vanto_ctl_run.h"

namespace vanto::device {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

using Enforcement = DeviceTest<>;

TEST_F(Enforcement, SuiteRunsInTheClientsDomainUnderTheKitsPolicy) {
  EXPECT_EQ(own_context(), client_domain);
  EXPECT_EQ(read_node("/sys/fs/selinux/enforce").text, "1");
  EXPECT_EQ(read_node(policy_record).text, "kit\n");
}

// The client's domain has what the kit grants and no more: the client owns
// its GPU node, so file modes let it change the node's mode, and the policy
// refuses, as it refuses any domain but the set-up ones.
TEST_F(Enforcement, ClientMayNotChangeItsNodesAttributes) {
  const DenialWatch watch;

  errno = 0;
  const int result = chmod(gpu_node, 0664);
  const int error = errno;

  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(watch.denials(1), (std::vector<Denial>{{"setattr", own_comm(), "mod_percent",
                                                    client_domain, gpu_boost_label, "file"}}));
}

// A request from a domain outside the kit's attribute: vanto-ctl run in it,
// with the library, the file modes and everything else as the client has
// them. The library's open of the node is refused with EACCES, nothing
// reaches the node, and the kernel logs each access it refused: the read of
// the GPU node that the library's first call makes to capture it, then the
// request's write.
struct OutsideRow {
  const char* name;
  std::vector<std::string> args;  // vanto-ctl's
  const char* node;               // the file's name, as the denial gives it
  const char* label;
};

Denial refused_outside(const char* permissions, const char* name, const char* label) {
  return {permissions, "vanto-ctl", name, outside_domain, label, "file"};
}

class OutsideTheAttribute : public DeviceTest<::testing::TestWithParam<OutsideRow>> {};

TEST_P(OutsideTheAttribute, RequestIsRefusedAndTheDenialLogged) {
  const OutsideRow& row = GetParam();
  const std::vector<Denial> expected = {refused_outside("read", "mod_percent", gpu_boost_label),
                                        refused_outside("write", row.node, row.label)};

  const CtlRun run = run_vanto_ctl_in(outside_domain, row.args, expected.size());

  EXPECT_EQ(run.run.exit_status, 1) << run.run.out << run.run.err;
  EXPECT_NE(run.run.err.find(std::generic_category().message(EACCES)), std::string::npos)
      << run.run.err;
  EXPECT_EQ(run.stores, std::vector<Store>{});
  EXPECT_EQ(run.denials, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, OutsideTheAttribute,
    ::testing::Values(
        OutsideRow{"cpu_boost", {"cpu-boost", "5", "55"}, "boost", cpu_boost_label},
        OutsideRow{"cpu_reset", {"cpu-reset", "7"}, "boost", cpu_boost_label},
        OutsideRow{"gpu_boost", {"gpu-boost", "90"}, "mod_percent", gpu_boost_label},
        OutsideRow{
            "high_cpu_util_boost", {"task-boost", "321"}, "sched_per_task_boost", sched_hint_label},
        OutsideRow{"low_latency", {"low-latency", "321"}, "sched_low_latency", sched_hint_label},
        OutsideRow{"pipeline_release",
                   {"pipeline", "--release", "321"},
                   "sched_pipeline",
                   sched_hint_label}),
    testing::RowName{});

}  // namespace
}  // namespace vanto::device
