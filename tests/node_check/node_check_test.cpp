// SPDX-License-Identifier: Apache-2.0
// vanto-node-check run with --root against a device tree in a temporary
// directory: the nodes given to a client user with the modes of the kit's init
// fragment and labelled as a policy labels them, and the check run as that
// user, as it would run on a device. Each row changes one thing of the tree
// and gives the lines that change.
#include <sys/inotify.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fixture/row_name.h"
#include "program_run.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

namespace fs = std::filesystem;

// The client's user and group: nobody, unprivileged on every Linux host.
constexpr uid_t client_uid = 65534;
constexpr gid_t client_gid = 65534;
constexpr const char* client_ids = "65534:65534";
constexpr const char* node_label = "u:object_r:vanto_node_test:s0";
constexpr std::size_t node_count = 12;
constexpr std::size_t gpu_boost = 8;
constexpr std::size_t high_cpu_util_boost = 9;
constexpr std::size_t low_latency_boost = 10;
constexpr std::size_t thread_pipeline = 11;

// Each node in the check's order: its variable's name, its own path, and the
// owner and mode the kit's init fragment gives it (the /proc/sys nodes cannot
// be given away, and are writable by any user under DAC).
struct NodeRow {
  std::string variable;
  std::string own_path;
  std::string owner;
  fs::perms mode;
  std::string mode_text;
};

std::vector<NodeRow> node_rows() {
  std::vector<NodeRow> rows;
  for (std::size_t cpu = 0; cpu < ZEL_VANTO_SECURE_CPU_COUNT; ++cpu) {
    rows.push_back({"cpu_boost_path[" + std::to_string(cpu) + "]", cpu_boost_path[cpu], client_ids,
                    fs::perms(0220), "0220"});
  }
  rows.push_back({"gpu_boost_path", gpu_boost_path, client_ids, fs::perms(0660), "0660"});
  for (const auto& [variable, path] :
       {std::pair{"high_cpu_util_boost_path", high_cpu_util_boost_path},
        std::pair{"low_latency_boost_path", low_latency_boost_path},
        std::pair{"thread_pipeline_path", thread_pipeline_path}}) {
    rows.push_back({variable, path, "0:0", fs::perms(0622), "0622"});
  }
  return rows;
}

const std::vector<NodeRow>& nodes() {
  static const std::vector<NodeRow> rows = node_rows();
  return rows;
}

void throw_error(const std::string& what, const fs::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

void set_label(const fs::path& path, const std::string& label) {
  if (setxattr(path.c_str(), "security.selinux", label.c_str(), label.size() + 1, 0) != 0) {
    throw_error("cannot label", path);
  }
}

void set_owner(const fs::path& path, uid_t uid, gid_t gid) {
  if (lchown(path.c_str(), uid, gid) != 0) {
    throw_error("cannot chown", path);
  }
}

// A device's tree of nodes under a fresh directory, removed afterwards; the
// GPU node holds a number, the others 0.
class DeviceTree {
 public:
  DeviceTree() {
    std::string pattern = (fs::temp_directory_path() / "vanto-node-check-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    fs::permissions(root_, fs::perms(0755));
    for (std::size_t index = 0; index < node_count; ++index) {
      const NodeRow& node = nodes().at(index);
      make_directories(file(index).parent_path());
      std::ofstream(file(index)) << (index == gpu_boost ? "60\n" : "0\n");
      fs::permissions(file(index), node.mode);
    }
  }
  ~DeviceTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  DeviceTree(const DeviceTree&) = delete;
  DeviceTree& operator=(const DeviceTree&) = delete;
  DeviceTree(DeviceTree&&) = delete;
  DeviceTree& operator=(DeviceTree&&) = delete;

  // Gives the nodes to the client and labels them, as the kit's init fragment
  // and policy do; throws std::system_error where this process cannot.
  void set_up_as_the_kit_does() const {
    for (std::size_t index = 0; index < node_count; ++index) {
      if (nodes().at(index).owner == client_ids) {
        set_owner(file(index), client_uid, client_gid);
      }
      set_label(file(index), node_label);
    }
  }

  [[nodiscard]] const fs::path& root() const { return root_; }
  // Where the tree holds a path of the device.
  [[nodiscard]] fs::path at(const std::string& device_path) const {
    return root_ / fs::path(device_path).relative_path();
  }
  [[nodiscard]] fs::path file(std::size_t index) const { return at(nodes().at(index).own_path); }

  // Directories as sysfs and procfs have them: searchable by everyone.
  void make_directories(const fs::path& dir) const {
    fs::create_directories(dir);
    for (fs::path part = dir; part != root_; part = part.parent_path()) {
      fs::permissions(part, fs::perms(0755));
    }
  }

  // Moves the directory at device_path to real_path, leaving a relative
  // symlink in its place, as sysfs links a class device or a CPU's cpufreq.
  void link_directory(const std::string& device_path, const std::string& real_path) const {
    make_directories(at(real_path).parent_path());
    fs::rename(at(device_path), at(real_path));
    fs::create_directory_symlink(at(real_path).lexically_relative(at(device_path).parent_path()),
                                 at(device_path));
  }

 private:
  fs::path root_;
};

// Watches every node file for a write-open (a descriptor opened for writing,
// closed) or a write while it lives.
class WriteWatch {
 public:
  explicit WriteWatch(const DeviceTree& tree) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) {
      throw std::runtime_error("inotify_init1 failed");
    }
    for (std::size_t index = 0; index < node_count; ++index) {
      // A node the row took away or made a directory has nothing to watch.
      (void)inotify_add_watch(fd_, tree.file(index).c_str(), IN_CLOSE_WRITE | IN_MODIFY);
    }
  }
  ~WriteWatch() { close(fd_); }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;
  WriteWatch(WriteWatch&&) = delete;
  WriteWatch& operator=(WriteWatch&&) = delete;

  [[nodiscard]] bool saw_a_write() const {
    std::array<char, 4096> events{};
    return read(fd_, events.data(), events.size()) > 0;
  }

 private:
  int fd_;
};

std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
  std::istringstream setting(VANTO_NODE_CHECK_EMULATOR);
  for (std::string word; std::getline(setting, word, '|');) {
    words.push_back(word);
  }
  return words;
}

// vanto-node-check's command line with args, under the emulator where the
// build has one.
std::vector<std::string> check_command(const std::vector<std::string>& args) {
  std::vector<std::string> words = emulator_words();
  words.emplace_back(VANTO_NODE_CHECK);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

ProgramRun run_check(const std::vector<std::string>& args) {
  const std::vector<std::string> words = check_command(args);
  return run_program(words.front(), {words.begin() + 1, words.end()});
}

// The check run as the client's user.
ProgramRun run_check_as_client(const std::vector<std::string>& args) {
  // The build tree may lie where the client's user cannot reach it.
  const ReachableCopy copy(VANTO_NODE_CHECK, VANTO_NODE_CHECK_LIBRARY);
  std::vector<std::string> words = {"--reuid=" + std::to_string(client_uid),
                                    "--regid=" + std::to_string(client_gid), "--clear-groups",
                                    "--"};
  for (const std::string& word : emulator_words()) {
    words.push_back(word);
  }
  words.push_back(copy.program().string());
  words.insert(words.end(), args.begin(), args.end());
  return run_program("setpriv", words);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The node's line in a tree as the kit's fragment and policy leave it, after
// the variable and own path; the real path is the own path unless given.
std::string ready_line(std::size_t index, std::string real_path = {}) {
  const NodeRow& node = nodes().at(index);
  if (real_path.empty()) {
    real_path = node.own_path;
  }
  return "ready\treal " + real_path + "\towner " + node.owner + "\tmode " + node.mode_text +
         "\tlabel " + node_label + "\twrite yes" + (index == gpu_boost ? "\tread yes" : "");
}

struct CheckRow {
  const char* name;
  std::function<void(const DeviceTree&)> change;
  // The lines that differ from ready_line, after the variable and own path.
  std::map<std::size_t, std::string> lines;
  std::string summary;  // after "summary\t"
  int exit_status = 1;
};

class NodeCheck : public ::testing::TestWithParam<CheckRow> {};

TEST_P(NodeCheck, PrintsEachNodeTheProcessAndASummaryWithoutWritingANode) {
  const CheckRow& row = GetParam();
  const DeviceTree tree;
  try {
    tree.set_up_as_the_kit_does();
  } catch (const std::system_error& error) {
    GTEST_SKIP() << "needs root on a host without SELinux, to give the nodes to another user and "
                    "stand in their labels: "
                 << error.what();
  }
  row.change(tree);
  const WriteWatch watch(tree);

  const ProgramRun run = run_check_as_client({"--root", tree.root().string()});

  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, row.exit_status) << run.out;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), node_count + 2) << run.out;
  for (std::size_t index = 0; index < node_count; ++index) {
    const NodeRow& node = nodes().at(index);
    const auto changed = row.lines.find(index);
    EXPECT_EQ(lines.at(index),
              node.variable + '\t' + node.own_path + '\t' +
                  (changed != row.lines.end() ? changed->second : ready_line(index)));
  }
  EXPECT_EQ(lines.at(node_count).rfind(std::string("process\tuser ") + client_ids + "\tdomain ", 0),
            0U)
      << lines.at(node_count);
  EXPECT_EQ(lines.at(node_count + 1), "summary\t" + row.summary);
  EXPECT_FALSE(watch.saw_a_write());
}

const std::string no_label = "label none (no security.selinux attribute)";

std::string with_label(const std::string& label) { return std::string("label ") + label; }

INSTANTIATE_TEST_SUITE_P(
    DeviceTrees, NodeCheck,
    ::testing::Values(
        CheckRow{.name = "as_the_kit_sets_them_up",
                 .change = [](const DeviceTree&) {},
                 .lines = {},
                 .summary = "12 of 12 nodes ready",
                 .exit_status = 0},
        // The real path is the one to label: CPU nodes under their cpufreq
        // policy, the GPU node under its device.
        CheckRow{.name = "reached_through_symlinks",
                 .change =
                     [](const DeviceTree& tree) {
                       tree.link_directory("/sys/devices/system/cpu/cpu4/cpufreq",
                                           "/sys/devices/system/cpu/cpufreq/policy4");
                       tree.link_directory("/sys/class/mavo/mavo-3d0",
                                           "/sys/devices/platform/soc/mavo-gpu");
                     },
                 .lines = {{4, ready_line(4, "/sys/devices/system/cpu/cpufreq/policy4/drem/boost")},
                           {gpu_boost, ready_line(gpu_boost,
                                                  "/sys/devices/platform/soc/mavo-gpu/"
                                                  "devfreq/mod_percent")}},
                 .summary = "12 of 12 nodes ready",
                 .exit_status = 0},
        CheckRow{.name = "owned_by_root",
                 .change = [](const DeviceTree& tree) { set_owner(tree.file(0), 0, 0); },
                 .lines = {{0, std::string("NOT READY\treal ") + cpu_boost_path[0] +
                                   "\towner 0:0\tmode 0220\t" + with_label(node_label) +
                                   "\twrite no (Permission denied)"}},
                 .summary = "11 of 12 nodes ready; not ready: cpu_boost_path[0]"},
        CheckRow{
            .name = "gpu_write_only",
            .change =
                [](const DeviceTree& tree) {
                  fs::permissions(tree.file(gpu_boost), fs::perms(0220));
                },
            .lines = {{gpu_boost, std::string("NOT READY\treal ") + gpu_boost_path +
                                      "\towner 65534:65534\tmode 0220\t" + with_label(node_label) +
                                      "\twrite yes\tread no (Permission denied)"}},
            .summary = "11 of 12 nodes ready; not ready: gpu_boost_path"},
        // Readiness is the kernel's answer; a missing label shows, and leaves
        // the answer to the mode where no policy is loaded.
        CheckRow{
            .name = "unlabelled",
            .change =
                [](const DeviceTree& tree) {
                  if (removexattr(tree.file(thread_pipeline).c_str(), "security.selinux") != 0) {
                    throw_error("cannot unlabel", tree.file(thread_pipeline));
                  }
                },
            .lines = {{thread_pipeline, std::string("ready\treal ") + thread_pipeline_path +
                                            "\towner 0:0\tmode 0622\t" + no_label + "\twrite yes"}},
            .summary = "12 of 12 nodes ready",
            .exit_status = 0},
        CheckRow{.name = "missing",
                 .change = [](const DeviceTree& tree) { fs::remove(tree.file(3)); },
                 .lines = {{3,
                            "NOT READY\tmissing (No such file or directory; exists up to "
                            "/sys/devices/system/cpu/cpu3/cpufreq/drem)"}},
                 .summary = "11 of 12 nodes ready; not ready: cpu_boost_path[3]"},
        CheckRow{.name = "gpu_link_to_a_device_that_is_gone",
                 .change =
                     [](const DeviceTree& tree) {
                       tree.link_directory("/sys/class/mavo/mavo-3d0",
                                           "/sys/devices/platform/soc/mavo-gpu");
                       fs::remove_all(tree.at("/sys/devices/platform/soc/mavo-gpu"));
                     },
                 .lines = {{gpu_boost,
                            "NOT READY\tmissing (No such file or directory; exists up "
                            "to /sys/class/mavo)"}},
                 .summary = "11 of 12 nodes ready; not ready: gpu_boost_path"},
        CheckRow{
            .name = "directory_not_searchable",
            .change =
                [](const DeviceTree& tree) {
                  fs::permissions(tree.at("/proc/sys/drem"), fs::perms(0700));
                },
            .lines = {{high_cpu_util_boost, "NOT READY\tcannot be looked up (Permission denied)"},
                      {low_latency_boost, "NOT READY\tcannot be looked up (Permission denied)"},
                      {thread_pipeline, "NOT READY\tcannot be looked up (Permission denied)"}},
            .summary = "9 of 12 nodes ready; not ready: high_cpu_util_boost_path, "
                       "low_latency_boost_path, thread_pipeline_path"},
        CheckRow{
            .name = "a_directory",
            .change =
                [](const DeviceTree& tree) {
                  fs::remove(tree.file(low_latency_boost));
                  tree.make_directories(tree.file(low_latency_boost));
                  set_label(tree.file(low_latency_boost), node_label);
                },
            .lines = {{low_latency_boost, std::string("NOT READY\treal ") + low_latency_boost_path +
                                              "\towner 0:0\tmode 0755\t" + with_label(node_label) +
                                              "\ta directory, not a regular file"}},
            .summary = "11 of 12 nodes ready; not ready: low_latency_boost_path"},
        // A symlink out of the tree: its real path is named in full.
        CheckRow{.name = "link_to_a_read_only_kernel_file",
                 .change =
                     [](const DeviceTree& tree) {
                       fs::remove(tree.file(thread_pipeline));
                       fs::create_symlink("/proc/sys/kernel/osrelease", tree.file(thread_pipeline));
                     },
                 .lines = {{thread_pipeline,
                            "NOT READY\treal /proc/sys/kernel/osrelease (outside the root)\towner "
                            "0:0\tmode 0444\t" +
                                no_label + "\twrite no (Permission denied)"}},
                 .summary = "11 of 12 nodes ready; not ready: thread_pipeline_path"}),
    RowName());

struct UsageRow {
  const char* name;
  std::vector<std::string> args;  // ROOT stands for the tree's directory
  std::string said;               // the error, after "vanto-node-check: "
};

// text with the tree's directory in place of each ROOT.
std::string with_root(std::string text, const DeviceTree& tree) {
  constexpr std::string_view placeholder = "ROOT";
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), tree.root().string());
    at += tree.root().string().size();
  }
  return text;
}

class NodeCheckUsage : public ::testing::TestWithParam<UsageRow> {};

TEST_P(NodeCheckUsage, FailsWithStatus2AndSaysWhy) {
  const UsageRow& row = GetParam();
  const DeviceTree tree;
  std::vector<std::string> args;
  for (const std::string& arg : row.args) {
    args.push_back(with_root(arg, tree));
  }

  const ProgramRun run = run_check(args);

  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vanto-node-check: " + with_root(row.said, tree) +
                         "\nTry 'vanto-node-check --help'.\n");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, NodeCheckUsage,
    ::testing::Values(
        UsageRow{.name = "root_without_directory",
                 .args = {"--root"},
                 .said = "--root needs a directory"},
        UsageRow{.name = "root_empty", .args = {"--root="}, .said = "--root needs a directory"},
        UsageRow{.name = "root_twice",
                 .args = {"--root", "ROOT", "--root=ROOT"},
                 .said = "--root given twice"},
        UsageRow{.name = "unknown_option", .args = {"--all"}, .said = "unknown option --all"},
        UsageRow{.name = "argument", .args = {"ROOT"}, .said = "unexpected argument ROOT"},
        UsageRow{.name = "root_missing",
                 .args = {"--root", "ROOT/none"},
                 .said = "--root ROOT/none: No such file or directory"},
        UsageRow{.name = "root_a_file",
                 .args = {"--root", "ROOT/proc/sys/drem/sched_pipeline"},
                 .said = "--root ROOT/proc/sys/drem/sched_pipeline: Not a directory"}),
    RowName());

// A report that cannot be written fails the run, whatever the nodes are.
TEST(NodeCheckOutput, AFullStandardOutputFailsTheRun) {
  const DeviceTree tree;
  const std::vector<std::string> words = check_command({"--root", tree.root().string()});
  const ProgramRun run = run_program(words.front(), {words.begin() + 1, words.end()}, "/dev/full");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "vanto-node-check: cannot write the report: No space left on device\n");
}

TEST(NodeCheckHelp, GoesToStandardOutputWithStatus0) {
  const ProgramRun run = run_check({"--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out.rfind("Usage: vanto-node-check [--root DIR]\n", 0), 0U) << run.out;
  EXPECT_NE(run.out.find("Exit status: 0 when every node is ready"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace vanto::testing
