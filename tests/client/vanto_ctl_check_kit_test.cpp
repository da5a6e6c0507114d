// SPDX-License-Identifier: Apache-2.0
// vanto-ctl check against the device kit: each node's real path, owner, mode
// and SELinux label set against the kit's node table, and on a refusal, the
// half of the kernel's decision that made it. Labels are stood in for with the
// security.selinux attribute of the sandbox's files, which root may set on this
// host; the mode's refusal is met as another user.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "vanto_ctl_harness.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Each row of the suite prepares one node of a fresh sandbox, runs vanto-ctl check once for text
// and once with --json, and holds both reports against the same row. The order matters: mode and
// label are set while the test is still root, the directories are opened next, and the program is
// started last through check_as, which either runs it directly or switches users with setpriv. Two
// plain tests follow, one for the report's frame and one for a run on the host's own paths. This
// uid also serves as the group id of the switched run.
constexpr uid_t other_uid = 65534;

// The two labels are both written to the files and spliced into the expected lines, so a row's
// input and its expectation cannot drift apart.
const std::string gpu_label = "u:object_r:vanto_sysfs_gpu_boost:s0";
const std::string cpu_label = "u:object_r:vanto_sysfs_cpu_boost:s0";

// Rows fill this with designated initializers, which C++ accepts only in declaration order. A
// member that is moved or inserted must still let the rows below list theirs in order.
struct KitRow {
  const char* name;
  Node node;
  std::optional<std::string> label{};  // set as the node's security.selinux
  // The JSON comparison prints 0644 as "0644" and any other mode as "0666", so a row with a third
  // mode needs that comparison extended first.
  mode_t mode = 0644;
  bool as_other_user = false;        // run as uid 65534, which the mode may refuse
  // This is not the exit status: a row run as another user can have an ok node and still see the
  // run exit with 1, because of the other nodes.
  bool ok = true;                    // the node's own verdict
  // The rows give four fields in a fixed order: the verdict, the real path, the owner and mode,
  // and the label. The whole vector is compared, so an extra or missing column fails too.
  std::vector<std::string> fields;   // the node's line after its own path, tab-separated
  const char* refused_by = nullptr;  // JSON "refused_by"; nullptr: null
  bool open_tried = true;
};

class CheckAgainstTheKit : public ::testing::TestWithParam<KitRow> {};

// The length counts the terminating NUL, so it is stored as part of the value. Flags of 0 create
// the attribute or replace one already there. False means the call failed, which the test turns
// into a skip.
bool set_label(const std::string& path, const std::string& label) {
  return setxattr(path.c_str(), "security.selinux", label.c_str(), label.size() + 1, 0) == 0;
}

// Lets another user reach every node: the directories searchable, the sandbox
// files as they are.
void open_directories(const std::filesystem::path& dir) {
  // The iterator below yields what lies under the directory but not the directory itself, so the
  // top one needs its own chmod. ASSERT_EQ returns from the function on failure, which is why this
  // helper returns void.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_directory()) {
      ASSERT_EQ(chmod(entry.path().c_str(), 0755), 0);
    }
  }
}

ProgramRun check_as(const Sandbox& sandbox, bool as_other_user, const std::string& json) {
  std::vector<std::string> args{"check"};
  // Without this test an empty string would travel to the program as an argument of its own.
  if (!json.empty()) {
    args.push_back(json);
  }
  if (!as_other_user) {
    return sandbox.ctl(args);
  }
  // The build tree may lie where the other user cannot reach it.
  const ReachableCopy copy(vanto_ctl, VANTO_LIBRARY);
  // setpriv wants to be told what happens to the supplementary groups when the group id changes;
  // clearing them keeps root's groups from widening the access. The "--" ends setpriv's own
  // options, so that --root reaches vanto-ctl.
  std::vector<std::string> words = {"--reuid=" + std::to_string(other_uid),
                                    "--regid=" + std::to_string(other_uid),
                                    "--clear-groups",
                                    "--",
                                    copy.program().string(),
                                    "--root",
                                    sandbox.dir()};
  // The subcommand goes last because --root is an option of vanto-ctl itself and must stand before
  // it.
  words.insert(words.end(), args.begin(), args.end());
  return run_program("setpriv", words);
}

TEST_P(CheckAgainstTheKit, SetsTheNodeAgainstTheKitsTable) {
  const KitRow& row = GetParam();
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to set labels and to switch users";
  }
  if (row.as_other_user && !program_emulator_words().empty()) {
    GTEST_SKIP() << "a user switch under the emulator is run by the node check's tests";
  }
  if (row.as_other_user && !setpriv_switches_users()) {
    GTEST_SKIP() << "this setpriv cannot switch the real user (busybox's has no --reuid)";
  }
  const Sandbox sandbox;
  const std::string path = sandbox.path(row.node).string();
  ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
  if (row.label && !set_label(path, *row.label)) {
    GTEST_SKIP() << "this file system keeps no security.selinux attribute";
  }
  if (!row.label && getxattr(path.c_str(), "security.selinux", nullptr, 0) >= 0) {
    GTEST_SKIP() << "assumes a host without SELinux; here every file has a label";
  }
  if (row.as_other_user) {
    open_directories(sandbox.dir());
  }

  const ProgramRun run = check_as(sandbox, row.as_other_user, "");
  const std::optional<std::string> line = line_starting(run.out, own_path(row.node) + "\t");
  ASSERT_TRUE(line) << run.out << run.err;
  std::vector<std::string> expected{own_path(row.node)};
  expected.insert(expected.end(), row.fields.begin(), row.fields.end());
  EXPECT_EQ(split(*line, '\t'), expected);
  // As another user the other nodes, left at 0644, fail too.
  EXPECT_EQ(run.exit_status, row.ok && !row.as_other_user ? 0 : 1) << run.out << run.err;

  const ProgramRun json_run = check_as(sandbox, row.as_other_user, "--json");
  const nlohmann::json document = nlohmann::json::parse(json_run.out);
  for (const nlohmann::json& node : document.at("nodes")) {
    if (node.at("node") != own_path(row.node)) {
      continue;
    }
    EXPECT_EQ(node.at("ok"), row.ok);
    EXPECT_EQ(node.at("open_tried"), row.open_tried);
    EXPECT_EQ(node.at("refused_by"),
              row.refused_by != nullptr ? nlohmann::json(row.refused_by) : nlohmann::json());
    EXPECT_EQ(node.at("label"), row.label ? nlohmann::json(*row.label) : nlohmann::json());
    EXPECT_EQ(node.at("mode"), row.mode == 0644 ? "0644" : "0666");
  }
}

const std::string root_owner_0644 = "owner root:root mode 0644";
// In a sandbox the GPU's real path is its own path, while the kit labels the same node under
// /sys/devices.
const std::string gpu_real_path =
    own_path(Node::gpu_boost) +
    " (the kit labels /sys/devices/platform/mavo-gpu/mavo/mavo-3d0/devfreq/mod_percent)";

// The rows' fields run over several lines.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
INSTANTIATE_TEST_SUITE_P(
    Sandbox, CheckAgainstTheKit,
    ::testing::Values(
        KitRow{.name = "gpu_labelled_as_the_kit_expects",
               .node = Node::gpu_boost,
               .label = gpu_label,
               .fields =
                   {"ok: ready for the library: opens for writing, reads \"60\\n\", the number 60",
                    "differs from the kit: real path, owner and mode", "real " + gpu_real_path,
                    root_owner_0644 + "; the kit's init fragment gives it to system:system 0660",
                    "labelled " + gpu_label + " as the kit expects"}},
        KitRow{
            .name = "gpu_left_with_the_file_systems_label",
            .node = Node::gpu_boost,
            .label = "u:object_r:sysfs:s0",
            .fields =
                {"ok: ready for the library: opens for writing, reads \"60\\n\", the number 60",
                 "differs from the kit: real path, owner and mode, label", "real " + gpu_real_path,
                 root_owner_0644 + "; the kit's init fragment gives it to system:system 0660",
                 "labelled u:object_r:sysfs:s0, the kit expects " + gpu_label +
                     ": genfscon line missing: genfscon sysfs "
                     "/devices/platform/mavo-gpu/mavo/mavo-3d0/devfreq/mod_percent " +
                     gpu_label}},
        KitRow{
            .name = "cpu_without_a_label",
            .node = Node::cpu3,
            .fields = {"ok: ready for the library: opens for writing",
                       "differs from the kit: real path, owner and mode, label",
                       "real /sys/devices/system/cpu/cpu3/cpufreq/drem/boost (the kit labels "
                       "/sys/devices/system/cpu/cpufreq/policy0/drem/boost)",
                       root_owner_0644 + "; the kit's init fragment gives it to system:system 0220",
                       "no SELinux label (the kit expects " + cpu_label + ")"}},
        KitRow{
            .name = "sysctl_entry_whose_mode_the_kernel_keeps",
            .node = Node::thread_pipeline,
            .label = "u:object_r:vanto_proc_sched_hint:s0",
            .fields = {"ok: ready for the library: opens for writing",
                       "differs from the kit: owner and mode", "real /proc/sys/drem/sched_pipeline",
                       root_owner_0644 +
                           "; the kit expects the kernel's own root:root 0622 (a sysctl entry)",
                       "labelled u:object_r:vanto_proc_sched_hint:s0 as the kit expects"}},
        // Another user: access() refuses, so no write-open is tried, and the
        // mode alone refuses.
        KitRow{
            .name = "mode_refuses_another_user",
            .node = Node::cpu3,
            .label = cpu_label,
            .as_other_user = true,
            .ok = false,
            .fields = {"FAIL: not ready for the library: cannot be opened for writing: Permission "
                       "denied; the mode refuses: owner root:root mode 0644; the kit's init "
                       "fragment gives it to system:system 0220",
                       "differs from the kit: real path, owner and mode",
                       "real /sys/devices/system/cpu/cpu3/cpufreq/drem/boost (the kit labels "
                       "/sys/devices/system/cpu/cpufreq/policy0/drem/boost)",
                       root_owner_0644 + "; the kit's init fragment gives it to system:system 0220",
                       "labelled " + cpu_label + " as the kit expects"},
            .refused_by = "mode",
            .open_tried = false},
        KitRow{.name = "mode_lets_another_user_in",
               .node = Node::cpu3,
               .mode = 0666,
               .as_other_user = true,
               .fields = {"ok: ready for the library: opens for writing",
                          "differs from the kit: real path, owner and mode, label",
                          "real /sys/devices/system/cpu/cpu3/cpufreq/drem/boost (the kit labels "
                          "/sys/devices/system/cpu/cpufreq/policy0/drem/boost)",
                          "owner root:root mode 0666; the kit's init fragment gives it to "
                          "system:system 0220",
                          "no SELinux label (the kit expects " + cpu_label + ")"}}),
    RowName());
// NOLINTEND(bugprone-suspicious-missing-comma)

// The report's frame in JSON: the schema, the root, the library loaded, the
// domain, and the summary the text ends with.
TEST(CheckReport, JsonNamesTheRootTheLibraryAndTheSchema) {
  const Sandbox sandbox;
  set_up(sandbox, {missing(Node::cpu3)});
  const ProgramRun text = sandbox.ctl({"check"});
  const ProgramRun run = sandbox.ctl({"check", "--json"});
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document.at("schema_version"), 3);
  EXPECT_EQ(document.at("root"), sandbox.dir());
  EXPECT_NE(document.at("library").at("file").get<std::string>().find("libzel-vanto-secure.so"),
            std::string::npos);
  EXPECT_EQ(document.at("library").at("version"), "ZEL_VANTO_SECURE_1");
  const std::string summary =
      "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not ready: " +
      own_path(Node::cpu3) + "; 11 of 12 differ from the kit";
  EXPECT_EQ(document.at("summary"), summary);
  const std::vector<std::string> lines = split(text.out, '\n');
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines.at(lines.size() - 2), "summary\t" + summary);
  EXPECT_EQ(line_starting(text.out, "process\t")->rfind("process\tuser root:root\tdomain ", 0), 0U);
  EXPECT_EQ(document.at("process").at("uid"), 0);
  const nlohmann::json& cpu3 = document.at("nodes").at(3);
  EXPECT_EQ(cpu3.at("real_path"), nullptr);
  EXPECT_EQ(cpu3.at("expected").at("label"), cpu_label);
  EXPECT_EQ(cpu3.at("expected").at("mode"), "0220");
  EXPECT_EQ(cpu3.at("expected").at("mode_set_by"), "init");
}

// Without --root, on a host, a missing node hints at the sandbox.
TEST(CheckReport, AMissingRealNodeOnAHostHintsAtRoot) {
  if (device_node_here(Node::cpu0)) {
    GTEST_SKIP() << "assumes a host without the device's nodes; " << own_path(Node::cpu0)
                 << " is here (the device kernel's rows check it there)";
  }
  const ProgramRun run = run_program(vanto_ctl, {"check"});
  EXPECT_EQ(run.exit_status, 1);
  const std::optional<std::string> line = line_starting(run.out, own_path(Node::cpu0) + "\t");
  ASSERT_TRUE(line) << run.out;
  EXPECT_EQ(
      line->rfind(
          own_path(Node::cpu0) + "\tFAIL: not ready for the library: missing; exists up to /", 0),
      0U)
      << *line;
  EXPECT_TRUE(line->ends_with(" (this is no device: --root DIR uses a sandbox)")) << *line;
}

}  // namespace
}  // namespace vanto::testing
