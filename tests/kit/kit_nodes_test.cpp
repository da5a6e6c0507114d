// SPDX-License-Identifier: Apache-2.0
// What the kit makes of each of the library's nodes: its own path behind the
// links, its label, its owner and its mode, for the kit's own settings and for
// other CPU layouts; and the library paths whose layout it does not know.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "kit_error.h"
#include "kit_nodes.h"
#include "kit_settings.h"
#include "library_nodes.h"
#include "settings_text.h"
#include "zel_vanto_secure.h"

namespace vanto::kit {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// The GPU setting that settings_with uses by default. The first two tests expect it back whole as
// the GPU node's real path, and the second also expects it cut in two after mavo-3d0, so a new
// value here means changing that expected ueventd line as well.
constexpr const char* gpu_node = "/sys/devices/platform/mavo-gpu/mavo/mavo-3d0/devfreq/mod_percent";

KitSettings settings_with(const std::string& cpu_policies, const std::string& gpu = gpu_node) {
  return settings_of_text(
      "VANTO_KIT_CLIENT_USER=system\nVANTO_KIT_CLIENT_GROUP=system\n"
      "VANTO_KIT_CPU_POLICIES=" +
      cpu_policies + "\nVANTO_KIT_GPU_NODE=" + gpu + "\n");
}

// What one node must come out as. Rows are matched to nodes by position, not by path, so their
// order matters.
struct NodeRow {
  const char* path;
  const char* real_path;
  const char* link;  // empty: none
  const char* label;
  // User and group joined by a colon, the form in which the test joins the node's two fields.
  const char* owner;
  unsigned int mode;
  ModeSetBy mode_set_by;
  // Left out of a row, this is false. Only the GPU row sets it, and that row's mode, 0660, also
  // grants reading, where the CPU rows' 0220 grants writing alone.
  bool read_by_library = false;
};

// Shared by the eight CPU rows, whichever policy directory their node lies in.
constexpr const char* cpu_label = "u:object_r:vanto_sysfs_cpu_boost:s0";
// Shared by the three /proc/sys/drem rows, which also have root:root, mode 0622 and
// ModeSetBy::kernel in common.
constexpr const char* sched_label = "u:object_r:vanto_proc_sched_hint:s0";

// Every node of the library, in its order, with the kit's own settings.
const std::vector<NodeRow> kit_rows = {
    {"/sys/devices/system/cpu/cpu0/cpufreq/drem/boost",
     "/sys/devices/system/cpu/cpufreq/policy0/drem/boost", "/sys/devices/system/cpu/cpu0/cpufreq",
     cpu_label, "system:system", 0220, ModeSetBy::init},
    {"/sys/devices/system/cpu/cpu1/cpufreq/drem/boost",
     "/sys/devices/system/cpu/cpufreq/policy0/drem/boost", "/sys/devices/system/cpu/cpu1/cpufreq",
     cpu_label, "system:system", 0220, ModeSetBy::init},
    {"/sys/devices/system/cpu/cpu2/cpufreq/drem/boost",
     "/sys/devices/system/cpu/cpufreq/policy0/drem/boost", "/sys/devices/system/cpu/cpu2/cpufreq",
     cpu_label, "system:system", 0220, ModeSetBy::init},
    {"/sys/devices/system/cpu/cpu3/cpufreq/drem/boost",
     "/sys/devices/system/cpu/cpufreq/policy0/drem/boost", "/sys/devices/system/cpu/cpu3/cpufreq",
     cpu_label, "system:system", 0220, ModeSetBy::init},
    {"/sys/devices/system/cpu/cpu4/cpufreq/drem/boost",
     "/sys/devices/system/cpu/cpufreq/policy4/drem/boost", "/sys/devices/system/cpu/cpu4/cpufreq",
     cpu_label, "system:system", 0220, ModeSetBy::init},
    {"/sys/devices/system/cpu/cpu5/cpufreq/drem/boost",
     "/sys/devices/system/cpu/cpufreq/policy4/drem/boost", "/sys/devices/system/cpu/cpu5/cpufreq",
     cpu_label, "system:system", 0220, ModeSetBy::init},
    {"/sys/devices/system/cpu/cpu6/cpufreq/drem/boost",
     "/sys/devices/system/cpu/cpufreq/policy4/drem/boost", "/sys/devices/system/cpu/cpu6/cpufreq",
     cpu_label, "system:system", 0220, ModeSetBy::init},
    {"/sys/devices/system/cpu/cpu7/cpufreq/drem/boost",
     "/sys/devices/system/cpu/cpufreq/policy7/drem/boost", "/sys/devices/system/cpu/cpu7/cpufreq",
     cpu_label, "system:system", 0220, ModeSetBy::init},
    {"/sys/class/mavo/mavo-3d0/devfreq/mod_percent", gpu_node, "/sys/class/mavo/mavo-3d0",
     "u:object_r:vanto_sysfs_gpu_boost:s0", "system:system", 0660, ModeSetBy::init, true},
    {"/proc/sys/drem/sched_per_task_boost", "/proc/sys/drem/sched_per_task_boost", "", sched_label,
     "root:root", 0622, ModeSetBy::kernel},
    {"/proc/sys/drem/sched_low_latency", "/proc/sys/drem/sched_low_latency", "", sched_label,
     "root:root", 0622, ModeSetBy::kernel},
    {"/proc/sys/drem/sched_pipeline", "/proc/sys/drem/sched_pipeline", "", sched_label, "root:root",
     0622, ModeSetBy::kernel},
};

// Compares every field of each row. With the policies "0-3 4-6 7", CPU 5 falls in the range 4-6,
// so its real path goes through policy4, while its link is still its own cpu5/cpufreq.
TEST(KitNodes, GiveEveryLibraryNodeItsOwnPathLabelOwnerAndMode) {
  const std::vector<KitNode> nodes = kit_nodes(library_nodes(), settings_with("0-3 4-6 7"));
  // Fatal on a mismatch, because the loop runs to the size of nodes and indexes kit_rows
  // unchecked: a thirteenth node would read past the last row.
  ASSERT_EQ(nodes.size(), kit_rows.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const KitNode& node = nodes[i];
    const NodeRow& row = kit_rows[i];
    // Adds the library path to any failure in this pass, since the expectations below don't say
    // which node they are about.
    SCOPED_TRACE(row.path);
    EXPECT_EQ(node.library.path, row.path);
    EXPECT_EQ(node.real_path, row.real_path);
    // A node without a link compares as the empty string, which is how a row writes "none".
    EXPECT_EQ(node.link.value_or(""), row.link);
    EXPECT_EQ(label_of(node), row.label);
    EXPECT_EQ(node.user + ":" + node.group, row.owner);
    // Both sides go through mode_text, so a failure shows the modes as text rather than as decimal
    // integers.
    EXPECT_EQ(mode_text(node.mode), mode_text(row.mode));
    EXPECT_EQ(node.mode_set_by, row.mode_set_by);
    EXPECT_EQ(node.read_by_library, row.read_by_library);
  }
}

// Several library paths can lead to one file. The twelve nodes come down to seven: CPUs 0-3 share
// policy0, CPUs 4-6 share policy4, CPU 7 has policy7, and the GPU node and the three /proc/sys
// nodes stand alone.
TEST(KitNodes, NameEachOwnPathOnceAndGiveUeventdOnlyTheGpuDevice) {
  const std::vector<KitNode> nodes = kit_nodes(library_nodes(), settings_with("0-3 4-6 7"));
  std::vector<std::string> real_paths;
  std::vector<std::string> ueventd_lines;
  // The elements are pointers, so nodes is kept in a named vector that outlives the loop.
  for (const KitNode* node : nodes_by_real_path(nodes)) {
    real_paths.push_back(node->real_path);
    // Empty for nodes that ueventd has no part in, so it is tested before its fields are read.
    if (node->ueventd) {
      ueventd_lines.push_back(node->ueventd->device + " " + node->ueventd->attribute);
    }
  }
  // The order is checked too: each real path stands where the first library node that leads to it
  // stood.
  EXPECT_EQ(real_paths, (std::vector<std::string>{
                            "/sys/devices/system/cpu/cpufreq/policy0/drem/boost",
                            "/sys/devices/system/cpu/cpufreq/policy4/drem/boost",
                            "/sys/devices/system/cpu/cpufreq/policy7/drem/boost",
                            gpu_node,
                            "/proc/sys/drem/sched_per_task_boost",
                            "/proc/sys/drem/sched_low_latency",
                            "/proc/sys/drem/sched_pipeline",
                        }));
  // Device and attribute are joined by a space here. Joined by a slash they give gpu_node again:
  // the device is the directory the class link leads to, and the attribute is the rest of the
  // path.
  EXPECT_EQ(ueventd_lines,
            (std::vector<std::string>{
                "/sys/devices/platform/mavo-gpu/mavo/mavo-3d0 devfreq/mod_percent"}));
}

struct LayoutRow {
  const char* name;
  const char* cpu_policies;
  // The policy whose directory holds each CPU's boost node, CPU 0 to 7.
  std::vector<int> policy_of_cpu;
};

// Adds nothing to the parameter; each row is a whole case.
class KitCpuLayout : public ::testing::TestWithParam<LayoutRow> {};

// A policy's directory carries the number of its first CPU. With "0-5 6-7", CPU 7 is in the range
// 6-7, so its node must lie in policy6.
TEST_P(KitCpuLayout, PutsEachCpusBoostNodeInItsPolicysDirectory) {
  const LayoutRow& row = GetParam();
  // Stops a row with too few entries before policy_of_cpu is indexed unchecked below.
  ASSERT_EQ(row.policy_of_cpu.size(), std::size_t{ZEL_VANTO_SECURE_CPU_COUNT});
  const std::vector<KitNode> nodes = kit_nodes(library_nodes(), settings_with(row.cpu_policies));
  // Uses the CPU number as the index into nodes, which holds only while the library's CPU nodes
  // come first and in CPU order, as in kit_rows.
  for (int cpu = 0; cpu < ZEL_VANTO_SECURE_CPU_COUNT; ++cpu) {
    const auto at = static_cast<std::size_t>(cpu);
    EXPECT_EQ(nodes.at(at).real_path, "/sys/devices/system/cpu/cpufreq/policy" +
                                          std::to_string(row.policy_of_cpu[at]) + "/drem/boost")
        << "CPU " << cpu;
  }
}

// Runs from one policy over all CPUs to one policy for each. GoogleTest needs the generated names
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KitCpuLayout,
    ::testing::Values(LayoutRow{"one_cluster", "0-7", {0, 0, 0, 0, 0, 0, 0, 0}},
                      LayoutRow{"three_clusters", "0-3 4-6 7", {0, 0, 0, 0, 4, 4, 4, 7}},
                      LayoutRow{"two_clusters", "0-5 6-7", {0, 0, 0, 0, 0, 0, 6, 6}},
                      LayoutRow{"a_policy_per_cpu", "0 1 2 3 4 5 6 7", {0, 1, 2, 3, 4, 5, 6, 7}}),
    vanto::testing::RowName());

// A library path whose layout the kit does not know stops the generation,
// naming the path: the variable is pointed elsewhere for the row, as a
// library built with other paths would hold them.
struct LayoutFault {
  const char* name;
  // The address of the library's own pointer, so that the fixture can change what the library
  // holds and not just a copy.
  const char** variable;
  const char* planted;  // what the variable holds for the row
  const char* message;
};

// The variables are globals that the other tests in this process read too, so each row has to put
// back what it changed.
class KitLayoutFault : public ::testing::TestWithParam<LayoutFault> {
 protected:
  // Saves before planting; the other way round, the planted path would be saved and the library's
  // own lost.
  void SetUp() override {
    saved_ = *GetParam().variable;
    *GetParam().variable = GetParam().planted;
  }
  // GoogleTest calls this even when the test body has failed, so a failing row doesn't leave its
  // path behind for later tests.
  void TearDown() override { *GetParam().variable = saved_; }

 private:
  // Only the pointer is kept. The string it points to is never written to, so restoring the
  // pointer restores the variable.
  const char* saved_ = nullptr;
};

// SetUp has run by now, so library_nodes() is called with the planted path in place.
TEST_P(KitLayoutFault, StopsTheGenerationNamingThePath) {
  try {
    (void)kit_nodes(library_nodes(), settings_with("0-3 4-6 7"));
    // Reached only when nothing was thrown; without it, a path wrongly accepted would pass the
    // test.
    ADD_FAILURE() << "nodes made";
  } catch (const KitError& error) {
    // Made a std::string so that the characters are compared and not two pointers.
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KitLayoutFault,
    ::testing::Values(
        LayoutFault{.name = "cpu_path_of_another_cpu",
                    .variable = &cpu_boost_path[2],
                    .planted = "/sys/devices/system/cpu/cpu3/cpufreq/drem/boost",
                    .message = "the library's cpu_boost path "
                               "\"/sys/devices/system/cpu/cpu3/cpufreq/drem/boost\" is not laid "
                               "out as /sys/devices/system/cpu/cpu2/cpufreq/..., the only layout "
                               "the kit knows"},
        LayoutFault{.name = "cpu_path_without_the_cpufreq_link",
                    .variable = &cpu_boost_path[0],
                    .planted = "/sys/devices/system/cpu/cpu0/drem/boost",
                    .message = "the library's cpu_boost path "
                               "\"/sys/devices/system/cpu/cpu0/drem/boost\" is not laid out as "
                               "/sys/devices/system/cpu/cpu0/cpufreq/..., the only layout the kit "
                               "knows"},
        LayoutFault{.name = "gpu_path_outside_a_class",
                    .variable = &gpu_boost_path,
                    .planted = "/sys/kernel/gpu/mod_percent",
                    .message = "the library's gpu_boost path \"/sys/kernel/gpu/mod_percent\" is "
                               "not laid out as /sys/class/<class>/<device>/..., the only layout "
                               "the kit knows"},
        LayoutFault{.name = "thread_path_outside_proc_sys",
                    .variable = &low_latency_boost_path,
                    .planted = "/sys/kernel/sched_low_latency",
                    .message = "the library's low_latency_boost path "
                               "\"/sys/kernel/sched_low_latency\" is not laid out as "
                               "/proc/sys/..., the only layout the kit knows"},
        LayoutFault{.name = "cpu_path_up_and_out_of_the_policy",
                    .variable = &cpu_boost_path[1],
                    .planted = "/sys/devices/system/cpu/cpu1/cpufreq/../../../../../etc/boost",
                    .message = "the library's cpu_boost path "
                               "\"/sys/devices/system/cpu/cpu1/cpufreq/../../../../../etc/boost\" "
                               "is not a normal path (no \".\", \"..\" or empty component, no "
                               "blank)"},
        LayoutFault{.name = "thread_path_with_an_empty_component",
                    .variable = &thread_pipeline_path,
                    .planted = "/proc/sys//drem/sched_pipeline",
                    .message = "the library's thread_pipeline path "
                               "\"/proc/sys//drem/sched_pipeline\" is not a normal path (no "
                               "\".\", \"..\" or empty component, no blank)"},
        LayoutFault{.name = "null_path",
                    .variable = &thread_pipeline_path,
                    .planted = nullptr,
                    .message = "the library's path of thread_pipeline is a null pointer"}),
    vanto::testing::RowName());

TEST(KitNodes, RefuseAGpuSettingThatIsNotTheNodeTheClassLinkLeadsTo) {
  try {
    (void)kit_nodes(library_nodes(),
                    settings_with("0-3 4-6 7", "/sys/devices/platform/mavo-gpu/devfreq/cur_freq"));
    ADD_FAILURE() << "nodes made";
  } catch (const KitError& error) {
    EXPECT_EQ(std::string(error.what()),
              settings_path() +
                  ":4: VANTO_KIT_GPU_NODE=\"/sys/devices/platform/mavo-gpu/devfreq/cur_freq\" "
                  "must end in "
                  "/devfreq/mod_percent: the library reaches the node as "
                  "/sys/class/mavo/mavo-3d0/devfreq/mod_percent");
  }
}

// Library paths that lead to one own path are one node: the kit labels it and
// gives it away once, so they must agree on its label, owner and mode. Each
// row is a hand-made pair of nodes, the second differing from the first in
// one field, or in none.
struct SharedPathRow {
  const char* name;
  void (*differ)(KitNode&);
  bool refused;
};

class KitSharedPath : public ::testing::TestWithParam<SharedPathRow> {};

TEST_P(KitSharedPath, NodesOfOneOwnPathAgreeOnItsLabelOwnerAndMode) {
  KitNode first{.library = {},
                .real_path = "/sys/devices/system/cpu/cpufreq/policy0/drem/boost",
                .user = "system",
                .group = "system",
                .mode = 0220,
                .type = "vanto_sysfs_cpu_boost"};
  first.library.path = "/sys/devices/system/cpu/cpu0/cpufreq/drem/boost";
  KitNode second = first;
  second.library.path = "/sys/devices/system/cpu/cpu1/cpufreq/drem/boost";
  GetParam().differ(second);
  const std::vector<KitNode> nodes = {first, second};
  if (!GetParam().refused) {
    const std::vector<const KitNode*> distinct = nodes_by_real_path(nodes);
    ASSERT_EQ(distinct.size(), 1U);
    EXPECT_EQ(distinct.front(), nodes.data());
    return;
  }
  try {
    (void)nodes_by_real_path(nodes);
    ADD_FAILURE() << "both nodes taken";
  } catch (const KitError& error) {
    EXPECT_EQ(std::string(error.what()),
              "the library's /sys/devices/system/cpu/cpu0/cpufreq/drem/boost and "
              "/sys/devices/system/cpu/cpu1/cpufreq/drem/boost are both "
              "/sys/devices/system/cpu/cpufreq/policy0/drem/boost but need different labels or "
              "owners");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KitSharedPath,
    ::testing::Values(
        SharedPathRow{"same_label_owner_and_mode", [](KitNode&) {}, false},
        SharedPathRow{"other_label", [](KitNode& node) { node.type = "vanto_sysfs_gpu_boost"; },
                      true},
        SharedPathRow{"other_user", [](KitNode& node) { node.user = "root"; }, true},
        SharedPathRow{"other_group", [](KitNode& node) { node.group = "graphics"; }, true},
        SharedPathRow{"other_mode", [](KitNode& node) { node.mode = 0660; }, true}),
    vanto::testing::RowName());

}  // namespace
}  // namespace vanto::kit
