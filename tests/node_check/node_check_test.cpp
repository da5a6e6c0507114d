// SPDX-License-Identifier: Apache-2.0
// vanto-node-check run with --root against a device tree in a temporary
// directory: the nodes given to a client user with the modes of the kit's init
// fragment and labelled as a policy labels them, and the check run as that
// user, as it would run on a device. Each row changes one thing of the tree
// and gives the lines that change.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "fixture/row_name.h"
#include "program_run.h"
#include "vanto_support/child_process.h"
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

// A user's and group's names as the check prints an owner: the names where the
// system knows them, else the numbers.
std::string owner_names(uid_t uid, gid_t gid) {
  const passwd* const user = getpwuid(uid);         // NOLINT(concurrency-mt-unsafe): one thread
  const struct group* const group = getgrgid(gid);  // NOLINT(concurrency-mt-unsafe)
  return (user != nullptr ? std::string(user->pw_name) : std::to_string(uid)) + ":" +
         (group != nullptr ? std::string(group->gr_name) : std::to_string(gid));
}

const std::string& client_names() {
  static const std::string names = owner_names(client_uid, client_gid);
  return names;
}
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
    for (const int fd : held_) {
      close(fd);
    }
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

  // Keeps the FIFO at path open for reading while the tree lives.
  void hold_reader(const fs::path& path) const {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      throw_error("cannot open", path);
    }
    held_.push_back(fd);
  }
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
  mutable std::vector<int> held_;
};

// Watches every node file for a write (IN_MODIFY) and, where the node is no
// regular file (a device or a FIFO it links to), for a write-open (a
// descriptor opened for writing, then closed): the check may open a regular
// node for writing to see that it can, and nothing else.
class WriteWatch {
 public:
  explicit WriteWatch(const DeviceTree& tree) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) {
      throw std::runtime_error("inotify_init1 failed");
    }
    for (std::size_t index = 0; index < node_count; ++index) {
      // A node the row took away or made a directory has nothing to watch.
      struct stat status {};
      const bool regular = stat(tree.file(index).c_str(), &status) == 0 && S_ISREG(status.st_mode);
      (void)inotify_add_watch(fd_, tree.file(index).c_str(),
                              regular ? IN_MODIFY : IN_MODIFY | IN_CLOSE_WRITE);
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

// The build's emulator, or the one the environment names.
std::vector<std::string> check_emulator_words() {
  return emulator_words(VANTO_NODE_CHECK_EMULATOR);
}

// vanto-node-check's command line with args, under the emulator where the
// build has one.
std::vector<std::string> check_command(const std::vector<std::string>& args) {
  std::vector<std::string> words = check_emulator_words();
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
  for (const std::string& word : check_emulator_words()) {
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

// A node's fields after its own path in a tree as the kit's fragment and
// policy leave it: ready for the library, differing from the kit (the tree's
// label and owner are stand-ins), its real path (the own path unless given),
// owner and mode, and label. A field given in full must match; one ending in
// "..." must begin so.
std::vector<std::string> ready_fields(std::size_t index, std::string real_path = {}) {
  const NodeRow& node = nodes().at(index);
  if (real_path.empty()) {
    real_path = node.own_path;
  }
  const std::string owner = node.owner == client_ids ? client_names() : "root:root";
  return {std::string("ok: ready for the library: opens for writing") +
              (index == gpu_boost ? R"(, reads "60\n", the number 60)" : ""),
          "differs from the kit: ...", "real " + real_path + "...",
          "owner " + owner + " mode " + node.mode_text + "...",
          std::string("labelled ") + node_label + ", the kit expects ..."};
}

// fields with those of changed put in their place, from the first.
std::vector<std::string> with_fields(std::vector<std::string> fields,
                                     const std::vector<std::string>& changed) {
  for (std::size_t at = 0; at < changed.size(); ++at) {
    fields.at(at) = changed.at(at);
  }
  return fields;
}

// Whether a field matches what a row expects of it.
bool field_matches(const std::string& field, const std::string& expected) {
  constexpr std::string_view open_end = "...";
  if (expected.ends_with(open_end)) {
    return field.starts_with(expected.substr(0, expected.size() - open_end.size()));
  }
  return field == expected;
}

struct CheckRow {
  const char* name;
  std::function<void(const DeviceTree&)> change;
  // The fields, after the own path, of the nodes that differ from
  // ready_fields.
  std::map<std::size_t, std::vector<std::string>> lines;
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
  ASSERT_EQ(lines.size(), node_count + 3) << run.out;
  for (std::size_t index = 0; index < node_count; ++index) {
    const NodeRow& node = nodes().at(index);
    const auto changed = row.lines.find(index);
    const std::vector<std::string> expected =
        changed != row.lines.end() ? changed->second : ready_fields(index);
    std::vector<std::string> fields;
    std::istringstream line(lines.at(index));
    for (std::string field; std::getline(line, field, '\t');) {
      fields.push_back(field);
    }
    ASSERT_EQ(fields.size(), expected.size() + 1) << lines.at(index);
    EXPECT_EQ(fields.front(), node.own_path);
    for (std::size_t at = 0; at < expected.size(); ++at) {
      EXPECT_TRUE(field_matches(fields.at(at + 1), expected.at(at)))
          << "field " << at + 1 << " of " << lines.at(index) << "\nexpected " << expected.at(at);
    }
  }
  EXPECT_EQ(lines.at(node_count).rfind("process\tuser " + client_names() + "\tdomain ", 0), 0U)
      << lines.at(node_count);
  EXPECT_EQ(lines.at(node_count + 1),
            "stamp\tok: a fresh stamp of this build passes the library's get_tid");
  EXPECT_EQ(lines.at(node_count + 2), "summary\t" + row.summary);
  EXPECT_FALSE(watch.saw_a_write());
}

const std::string no_label = "no SELinux label ...";
const std::string test_label = std::string("labelled ") + node_label + ", the kit expects ...";
// The end of a summary in a tree that no node of matches the kit.
const std::string differing = "; 12 of 12 differ from the kit";

const std::string ready_summary = "ok: 12 of 12 nodes ready for the library, the stamp passes";
// A verdict that a node is not ready, after its own path.
std::string not_ready(const std::string& why) { return "FAIL: not ready for the library: " + why; }

// The rows' texts run over several lines.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
INSTANTIATE_TEST_SUITE_P(
    DeviceTrees, NodeCheck,
    ::testing::Values(
        CheckRow{.name = "as_the_kit_sets_them_up",
                 .change = [](const DeviceTree&) {},
                 .lines = {},
                 .summary = ready_summary + differing,
                 .exit_status = 0},
        // The real path is the one to label: CPU nodes under their cpufreq
        // policy, the GPU node under its device.
        CheckRow{
            .name = "reached_through_symlinks",
            .change =
                [](const DeviceTree& tree) {
                  tree.link_directory("/sys/devices/system/cpu/cpu4/cpufreq",
                                      "/sys/devices/system/cpu/cpufreq/policy4");
                  tree.link_directory("/sys/class/mavo/mavo-3d0",
                                      "/sys/devices/platform/soc/mavo-gpu");
                },
            .lines = {{4, ready_fields(4, "/sys/devices/system/cpu/cpufreq/policy4/drem/boost")},
                      {gpu_boost, ready_fields(gpu_boost,
                                               "/sys/devices/platform/soc/mavo-gpu/"
                                               "devfreq/mod_percent")}},
            .summary = ready_summary + differing,
            .exit_status = 0},
        CheckRow{.name = "owned_by_root",
                 .change = [](const DeviceTree& tree) { set_owner(tree.file(0), 0, 0); },
                 .lines = {{0, with_fields(ready_fields(0),
                                           {not_ready("cannot be opened for writing: Permission "
                                                      "denied; the mode refuses: owner root:root "
                                                      "mode 0220; the kit's init fragment gives "
                                                      "it to system:system 0220"),
                                            "differs from the kit: ...", "real ...",
                                            "owner root:root mode 0220; ..."})}},
                 .summary = "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not "
                            "ready: " +
                            std::string(cpu_boost_path[0]) + differing},
        CheckRow{
            .name = "gpu_write_only",
            .change =
                [](const DeviceTree& tree) {
                  fs::permissions(tree.file(gpu_boost), fs::perms(0220));
                },
            .lines = {{gpu_boost,
                       with_fields(ready_fields(gpu_boost),
                                   {not_ready("opens for writing, but cannot be read: "
                                              "unreadable: Permission denied; the capture would "
                                              "fail; the mode refuses: owner " +
                                              client_names() + " mode 0220; ..."),
                                    "differs from the kit: ...", "real ...",
                                    "owner " + client_names() + " mode 0220; ..."})}},
            .summary = "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not ready: " +
                       std::string(gpu_boost_path) + differing},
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
            .lines = {{thread_pipeline,
                       with_fields(ready_fields(thread_pipeline),
                                   {"ok: ready for the library: opens for writing",
                                    "differs from the kit: label",
                                    std::string("real ") + thread_pipeline_path,
                                    "owner root:root mode 0622 as the kit gives it", no_label})}},
            .summary = ready_summary + differing,
            .exit_status = 0},
        CheckRow{.name = "missing",
                 .change = [](const DeviceTree& tree) { fs::remove(tree.file(3)); },
                 .lines = {{3,
                            {not_ready("missing; exists up to "
                                       "/sys/devices/system/cpu/cpu3/cpufreq/drem")}}},
                 .summary = "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not "
                            "ready: " +
                            std::string(cpu_boost_path[3]) + "; 11 of 12 differ from the kit"},
        CheckRow{.name = "gpu_link_to_a_device_that_is_gone",
                 .change =
                     [](const DeviceTree& tree) {
                       tree.link_directory("/sys/class/mavo/mavo-3d0",
                                           "/sys/devices/platform/soc/mavo-gpu");
                       fs::remove_all(tree.at("/sys/devices/platform/soc/mavo-gpu"));
                     },
                 .lines = {{gpu_boost, {not_ready("missing; exists up to /sys/class/mavo")}}},
                 .summary = "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not "
                            "ready: " +
                            std::string(gpu_boost_path) + "; 11 of 12 differ from the kit"},
        CheckRow{
            .name = "directory_not_searchable",
            .change =
                [](const DeviceTree& tree) {
                  fs::permissions(tree.at("/proc/sys/drem"), fs::perms(0700));
                },
            .lines = {{high_cpu_util_boost, {not_ready("cannot be looked up: Permission denied")}},
                      {low_latency_boost, {not_ready("cannot be looked up: Permission denied")}},
                      {thread_pipeline, {not_ready("cannot be looked up: Permission denied")}}},
            .summary = "FAIL: 9 of 12 nodes ready for the library, the stamp passes; not ready: " +
                       std::string(high_cpu_util_boost_path) + ", " + low_latency_boost_path +
                       ", " + thread_pipeline_path + "; 9 of 12 differ from the kit"},
        CheckRow{
            .name = "a_directory",
            .change =
                [](const DeviceTree& tree) {
                  fs::remove(tree.file(low_latency_boost));
                  tree.make_directories(tree.file(low_latency_boost));
                  set_label(tree.file(low_latency_boost), node_label);
                },
            .lines = {{low_latency_boost,
                       {not_ready("a directory, not a regular file as a node is"),
                        "differs from the kit: owner and mode, label",
                        std::string("real ") + low_latency_boost_path,
                        "owner root:root mode 0755; ...", test_label}}},
            .summary = "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not ready: " +
                       std::string(low_latency_boost_path) + differing},
        // A symlink out of the tree: its real path is named in full.
        CheckRow{.name = "link_to_a_read_only_kernel_file",
                 .change =
                     [](const DeviceTree& tree) {
                       fs::remove(tree.file(thread_pipeline));
                       fs::create_symlink("/proc/sys/kernel/osrelease", tree.file(thread_pipeline));
                     },
                 .lines = {{thread_pipeline,
                            {not_ready("cannot be opened for writing: Permission denied; ..."),
                             "differs from the kit: real path, owner and mode, label",
                             "real /proc/sys/kernel/osrelease (outside the root) (the kit labels "
                             "/proc/sys/drem/sched_pipeline)",
                             "owner root:root mode 0444; ...", no_label}}},
                 .summary = "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not "
                            "ready: " +
                            std::string(thread_pipeline_path) + differing},
        // Nothing but a regular file is opened, for writing or reading: a
        // node that is a device or a FIFO is reported as what it is.
        CheckRow{.name = "link_to_a_character_device",
                 .change =
                     [](const DeviceTree& tree) {
                       // A device node of the tree's own, as /dev/null is, so that
                       // the watch sees this check's opens alone.
                       const fs::path device = tree.root() / "null";
                       if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                         throw_error("cannot make a device node", device);
                       }
                       fs::remove(tree.file(gpu_boost));
                       fs::create_symlink(device, tree.file(gpu_boost));
                     },
                 .lines = {{gpu_boost,
                            {not_ready("a character device, not a regular file as a node is"),
                             "differs from the kit: ...", "real /null...",
                             "owner root:root mode ...", "..."}}},
                 .summary = "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not "
                            "ready: " +
                            std::string(gpu_boost_path) + differing},
        CheckRow{.name = "a_fifo_with_a_reader",
                 .change =
                     [](const DeviceTree& tree) {
                       fs::remove(tree.file(5));
                       if (mkfifo(tree.file(5).c_str(), 0666) != 0) {
                         throw_error("cannot make a FIFO", tree.file(5));
                       }
                       set_label(tree.file(5), node_label);
                       // With a reader, a write-open would succeed and be seen.
                       tree.hold_reader(tree.file(5));
                     },
                 .lines = {{5,
                            {not_ready("a FIFO, not a regular file as a node is"),
                             "differs from the kit: ...", "real ...", "owner root:root mode ...",
                             test_label}}},
                 .summary = "FAIL: 11 of 12 nodes ready for the library, the stamp passes; not "
                            "ready: " +
                            std::string(cpu_boost_path[5]) + differing},
        // Every line stays one line, whatever bytes a path holds: a real path
        // that spells a summary cannot forge one.
        CheckRow{.name = "link_to_a_file_whose_name_forges_a_summary",
                 .change =
                     [](const DeviceTree& tree) {
                       const fs::path forged = tree.root() / "x\nsummary\tok: 12 of 12 nodes ready";
                       fs::rename(tree.file(thread_pipeline), forged);
                       fs::create_symlink(forged, tree.file(thread_pipeline));
                     },
                 .lines = {{thread_pipeline,
                            {"ok: ready for the library: opens for writing",
                             "differs from the kit: real path, label",
                             "real /x\\nsummary\\tok: 12 of 12 nodes ready (the kit labels "
                             "/proc/sys/drem/sched_pipeline)",
                             "owner root:root mode 0622 as the kit gives it", test_label}}},
                 .summary = ready_summary + differing,
                 .exit_status = 0}),
    RowName());
// NOLINTEND(bugprone-suspicious-missing-comma)

// A node swapped back and forth between a regular file and a device while the
// check runs: the check opens only what it looked at, so the device is never
// opened, whichever it found.
TEST(NodeCheckRace, ANodeSwappedForADeviceBetweenLookAndOpenIsNeverOpened) {
  const DeviceTree tree;
  const fs::path device = tree.root() / "null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "needs root, to make a device node";
  }
  const fs::path file = tree.root() / "file";
  std::ofstream(file) << "60\n";
  const fs::path node = tree.file(gpu_boost);
  fs::remove(node);
  fs::create_symlink(file, node);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, device.c_str(), IN_OPEN), 0);

  std::atomic<bool> done = false;
  std::thread swapper([&] {
    const fs::path next = tree.root() / "next";
    for (bool to_device = true; !done; to_device = !to_device) {
      std::error_code ignored;
      fs::create_symlink(to_device ? device : file, next, ignored);
      fs::rename(next, node, ignored);
    }
  });
  for (int run = 0; run < 20; ++run) {
    (void)run_check({"--root", tree.root().string()});
  }
  done = true;
  swapper.join();

  std::array<char, 4096> events{};
  EXPECT_LE(read(watch, events.data(), events.size()), 0) << "the check opened the device";
  close(watch);
}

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
  EXPECT_EQ(run.out.rfind("Usage: vanto-node-check [--root DIR] [--json]\n", 0), 0U) << run.out;
  EXPECT_NE(run.out.find("Exit status: 0 when every node is ready"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace vanto::testing
