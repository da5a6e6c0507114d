// SPDX-License-Identifier: Apache-2.0
// vanto-ctl end to end: the program is run against a sandbox device tree that
// its own `sandbox init` made, and the tests read back every node's bytes and
// every file of the tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "program_run.h"
#include "vanto_support/model/stamp_rule.h"
#include "vanto_support/model/stamps.h"
#include "vanto_support/model/timing.h"
#include "vanto_support/node_table.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

namespace fs = std::filesystem;

// The path of the program under test, handed in by the build as a macro. Each run in these tests
// starts this program as a process of its own.
const std::string vanto_ctl = VANTO_CTL;

// The nodes that expect_nodes and the check test walk through. The order is not that of the
// listings, where the GPU follows CPU 7 at index 8, so do not use a position here as an index into
// JSON output. Too many entries fail to compile, but too few do not: the rest would be
// value-initialized, which is cpu0 again, and the forgotten node would go unchecked.
constexpr std::array<Node, node_count> all_nodes = {Node::cpu0,
                                                    Node::cpu1,
                                                    Node::cpu2,
                                                    Node::cpu3,
                                                    Node::cpu4,
                                                    Node::cpu5,
                                                    Node::cpu6,
                                                    Node::cpu7,
                                                    Node::high_cpu_util_boost,
                                                    Node::low_latency_boost,
                                                    Node::thread_pipeline,
                                                    Node::gpu_boost};

// The node's own path, as the library's variable holds it at load (this test
// process never stores into them).
std::string own_path(Node node) { return path_variable(node); }

// What a new or reset node holds, written down here independently of the program so that
// expect_nodes can catch a change in it. The three thread nodes hold a pair, the GPU a number, and
// the default covers the CPUs; a node added to the enum falls into the default too unless it gets
// a case.
std::string starting_text(Node node) {
  switch (node) {
    case Node::gpu_boost:
      return "60\n";
    case Node::high_cpu_util_boost:
    case Node::low_latency_boost:
    case Node::thread_pipeline:
      return "0 0\n";
    default:
      return "0\n";
  }
}

// A stamped value that no reading of the clock accepts.
std::string stale(std::uint16_t payload) {
  // The literal's size includes its terminating zero, so the array has 11 bytes: "0x", eight
  // hexadecimal digits and the terminator. The payload 50, for example, ends the text as 0032.
  char text[sizeof "0x12345678"];
  (void)std::snprintf(
      text, sizeof text, "0x%08X",
      static_cast<std::uint32_t>(model::mint_at_tick(model::never_fresh_tick, payload)));
  return text;
}

// Counts newlines, so a last line without one is not counted: "a\nb" gives 1. A test that expects
// 1 therefore also demands that the single line is terminated.
std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Cuts text at each separator and keeps empty parts. "a|b" gives two parts, "a\n" split at the
// newline gives "a" and an empty one, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // start may equal the size once, which yields the empty part after a trailing separator. The
  // step start = end + 1 then passes the size and ends the loop.
  while (start <= text.size()) {
    // find returns npos when no separator is left; the minimum turns that into the end of the
    // text, so the last part needs no case of its own.
    const std::size_t end = std::min(text.find(separator, start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The line of out that starts with prefix, or nothing.
std::optional<std::string> line_starting(const std::string& out, const std::string& prefix) {
  for (const std::string& line : split(out, '\n')) {
    // With position 0 rfind can match at the very start only, which makes it a prefix test.
    // Callers end the prefix with a tab, so a path that merely begins like another cannot be taken
    // for it.
    if (line.rfind(prefix, 0) == 0) {
      return line;
    }
  }
  return std::nullopt;
}

// Every file, directory and link under dir with what it holds or points to:
// a tree to compare before and after a run that must change nothing.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // Asked first because the two tests after it follow symlinks: a link to a file would otherwise
    // be recorded with its target's bytes, and replacing the link by a copy would go unnoticed.
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      // Opened only once the entry is known to be a regular file. A FIFO falls to the last branch
      // and is recorded as "other", since opening one for reading would block until a writer came.
      std::ifstream in(entry.path(), std::ios::binary);
      entries[name] = "file " + std::string{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
    } else {
      entries[name] = entry.is_directory() ? "directory" : "other";
    }
  }
  return entries;
}

// A kernel file that this process, root as it may be, cannot open with flags;
// nothing where the system has none.
std::optional<std::string> kernel_file_refusing(int flags,
                                                const std::vector<std::string>& candidates) {
  // The first candidate that exists and is refused wins. Candidates that can be opened are passed
  // over, so the result depends on the system the test runs on and on the user it runs as.
  for (const std::string& candidate : candidates) {
    // Actually opens the file and does not look at its mode bits, because root gets past those on
    // ordinary files. The flags hold neither O_CREAT nor O_TRUNC, so a successful attempt changes
    // nothing.
    const int fd = open(candidate.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      continue;
    }
    // Only a refusal for lack of permission counts. A candidate that is absent fails with ENOENT
    // and is skipped like one that opened. errno is read before any other call could overwrite it.
    if (errno == EACCES) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Read-only for everyone, root included: the kernel refuses write access.
std::optional<std::string> read_only_kernel_file() {
  // The check rows link a node to this file to get one that cannot be opened for writing even when
  // the tests run as root, where chmod on a sandbox file would not do.
  return kernel_file_refusing(O_WRONLY, {"/proc/sys/kernel/osrelease", "/sys/kernel/uevent_seqnum",
                                         "/sys/devices/system/cpu/online"});
}

// Write-only for everyone, root included.
std::optional<std::string> write_only_kernel_file() {
  // Gives the rows for unreadable nodes their link target. Where neither file exists or both can
  // be read, the result is empty and those rows are skipped, not failed.
  return kernel_file_refusing(O_RDONLY, {"/sys/bus/platform/uevent", "/sys/bus/cpu/uevent"});
}

// A fresh directory, removed with all it holds afterwards.
class TempDir {
 public:
  // Throws when no directory can be made, so that a test never goes on with an empty path.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vanto-ctl-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and the
    // final name is known only after the call. dir_ is therefore assigned last.
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
  }
  ~TempDir() {
    // The overload with an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The object owns its directory. A copy would remove the same directory a second time, possibly
  // while the other object was still in use, so copying and moving are both ruled out.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;

  [[nodiscard]] const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// A directory that `vanto-ctl sandbox init` filled.
class Sandbox {
 public:
  // temp_ is already constructed when this body runs, so dir() names an existing empty directory.
  // If the throw below happens, temp_ is still destroyed and takes the directory with it.
  Sandbox() {
    const ProgramRun init = run_program(vanto_ctl, {"sandbox", "init", dir()});
    // Without a complete tree the tests built on it would fail in confusing ways, so the exception
    // stops the test here and carries the program's own message.
    if (init.exit_status != 0) {
      throw std::runtime_error("sandbox init failed: " + init.err);
    }
  }

  [[nodiscard]] std::string dir() const { return temp_.path().string(); }
  // Joined as strings because the node's path starts with a slash: the / operator of fs::path
  // would drop the left side when the right one is absolute and so name the real node.
  [[nodiscard]] fs::path path(Node node) const { return dir() + own_path(node); }

  // The node's bytes; nothing when the file is absent.
  [[nodiscard]] std::optional<std::string> read(Node node) const {
    // Tested before opening, since an ifstream would follow the link. The answer "link to TARGET"
    // cannot be mistaken for a starting text, so expect_nodes notices a node that is still a link,
    // even a dangling one.
    if (fs::is_symlink(path(node))) {
      return "link to " + fs::read_symlink(path(node)).string();
    }
    std::ifstream in(path(node), std::ios::binary);
    // A failed open gives no value, which differs from the empty string that an existing file of
    // no bytes gives. expect_nodes relies on that difference.
    if (!in) {
      return std::nullopt;
    }
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Replaces the node's bytes, or removes the file for nothing.
  void put(Node node, const std::optional<std::string>& text) const {
    // Removes the name and not what it points to, so a symlink is dropped and its target stays as
    // it was. A name that is already gone is no error here, which lets set_up clear a node without
    // looking first.
    fs::remove(path(node));
    // An empty string is a text too and leaves a file of zero bytes; only the absence of a value
    // leaves no file.
    if (text) {
      // The temporary stream is closed when the statement ends, so the bytes are in the file
      // before any program is started on it.
      std::ofstream(path(node), std::ios::binary) << *text;
    }
  }

  // Runs vanto-ctl with --root pointing here.
  [[nodiscard]] ProgramRun ctl(const std::vector<std::string>& args) const {
    // --root has to stand before the subcommand, because the program takes its own options only
    // there; the usage row own_option_after_a_subcommand pins that down. args may add further own
    // options in front of its subcommand.
    std::vector<std::string> all{"--root", dir()};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(vanto_ctl, all);
  }

 private:
  // Owns the directory, so the tree disappears together with the Sandbox. Paths obtained from it
  // must not be used after that.
  TempDir temp_;
};

// What a row puts at a node before the run, beyond a text or no file.
enum class Stand { text, directory, fifo, link };

// Describes one node's state before a run. Built through the five helpers below, which keep stand
// and text consistent; set_up depends on that.
struct NodeSetup {
  Node node;
  Stand stand = Stand::text;
  std::optional<std::string> text;  // text: the bytes, nothing for no file; link: the target
};

// Uses the text kind with no text, which put turns into a removed file. holding with an empty
// string is different: it leaves an empty file.
NodeSetup missing(Node node) { return {node, Stand::text, std::nullopt}; }
NodeSetup holding(Node node, std::string text) { return {node, Stand::text, std::move(text)}; }
NodeSetup directory_at(Node node) { return {node, Stand::directory, std::nullopt}; }
NodeSetup fifo_at(Node node) { return {node, Stand::fifo, std::nullopt}; }
// Always supplies a target, which set_up dereferences without checking. The target need not lie
// inside the sandbox, and the callers use that to point at files outside and at kernel files.
NodeSetup link_at(Node node, std::string target) { return {node, Stand::link, std::move(target)}; }

// Applies the entries in order to a tree that sandbox init has already filled. The kinds other
// than text first clear the node through put, because neither a directory, a FIFO nor a link can
// be created over an existing file.
void set_up(const Sandbox& sandbox, const std::vector<NodeSetup>& setups) {
  for (const NodeSetup& setup : setups) {
    switch (setup.stand) {
      case Stand::text:
        sandbox.put(setup.node, setup.text);
        break;
      case Stand::directory:
        sandbox.put(setup.node, std::nullopt);
        fs::create_directory(sandbox.path(setup.node));
        break;
      case Stand::fifo:
        sandbox.put(setup.node, std::nullopt);
        // Making a FIFO does not block; opening one can. That is what the program has to avoid
        // when it meets this node.
        if (mkfifo(sandbox.path(setup.node).c_str(), 0644) != 0) {
          throw std::runtime_error("mkfifo failed");
        }
        break;
      case Stand::link:
        sandbox.put(setup.node, std::nullopt);
        fs::create_symlink(*setup.text, sandbox.path(setup.node));
        break;
    }
  }
}

// A node together with the bytes expected or stored there. "" stands for an empty file and no
// value for a missing one.
struct NodeText {
  Node node;
  std::optional<std::string> text;  // nothing: no file
};

// Every node holds its starting text except those listed (the first entry for
// a node counts).
void expect_nodes(const Sandbox& sandbox, const std::vector<NodeText>& changed) {
  for (const Node node : all_nodes) {
    // find_if stops at the first match. The Request test depends on this: it lists the state after
    // the run ahead of the state before it, so that the former wins where a node is in both.
    const auto listed = std::find_if(changed.begin(), changed.end(),
                                     [node](const NodeText& entry) { return entry.node == node; });
    const std::optional<std::string> expected =
        listed != changed.end() ? listed->text : starting_text(node);
    // A non-fatal check, so one run reports all differing nodes, each under its own path.
    // Comparing optionals makes a missing file differ from any text, the empty one included.
    EXPECT_EQ(sandbox.read(node), expected) << own_path(node);
  }
}

// ---- sandbox init ------------------------------------------------------------

TEST(SandboxInit, CreatesEveryNodeAtItsOwnPathAndMarksTheSandbox) {
  const Sandbox sandbox;
  // The constructor only looked at the exit status of sandbox init; this is where the contents it
  // wrote are compared.
  expect_nodes(sandbox, {});
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.dir())) {
    // Converts the test to a number, so directories on the way to the nodes add nothing.
    files += entry.is_regular_file() ? 1U : 0U;
  }
  // One more than the nodes for the marker file .vanto-sandbox. The sum would also be off if init
  // left a temporary or duplicate file behind.
  EXPECT_EQ(files, node_count + 1);
  EXPECT_TRUE(fs::is_regular_file(sandbox.dir() + "/.vanto-sandbox"));
}

// One row per mode of a repeated init. said has to match the end of the report exactly, so a
// change in the program's wording or in the number of nodes must be made here as well.
struct ReinitRow {
  const char* name;
  bool reset;
  std::string said;
};

class SandboxReinit : public ::testing::TestWithParam<ReinitRow> {};

// A sandbox whose CPU 4 node was written, whose GPU node was removed and whose
// CPU 5 node is a symlink to a file outside: only --reset touches what is there,
// and nothing ever writes through the symlink.
TEST_P(SandboxReinit, LeavesExistingNodesAloneUnlessReset) {
  const ReinitRow& row = GetParam();
  const Sandbox sandbox;
  const TempDir outside;
  const fs::path target = outside.path() / "target";
  std::ofstream(target) << "outside";
  // Three kinds of disturbance in one sandbox: a changed text, a gap and a link. The first and
  // third show whether existing nodes are left alone, the second whether a gap is filled in either
  // mode.
  set_up(sandbox, {holding(Node::cpu4, "50"), missing(Node::gpu_boost),
                   link_at(Node::cpu5, target.string())});

  std::vector<std::string> args{"sandbox", "init"};
  if (row.reset) {
    args.emplace_back("--reset");
  }
  args.push_back(sandbox.dir());
  const ProgramRun run = run_program(vanto_ctl, args);

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "sandbox " + sandbox.dir() + ": " + row.said + "\n");
  if (row.reset) {
    // CPU 5 is among the nodes compared, and read would answer "link to ..." for a link. The reset
    // must therefore have replaced the link itself by a regular file.
    expect_nodes(sandbox, {});
  } else {
    // The removed GPU node is left out of the list on purpose of the default: expect_nodes then
    // asks for "60\n", so even without --reset the missing node has to come back.
    expect_nodes(sandbox, {{Node::cpu4, "50"}, {Node::cpu5, "link to " + target.string()}});
  }
  // tree puts "file " before the content, so "file outside" means that the target still holds the
  // seven bytes written above and that nothing was added beside it.
  EXPECT_EQ(tree(outside.path()), (std::map<std::string, std::string>{{"target", "file outside"}}));
}

// Of the twelve nodes one was removed, which gives "1 node created" in both rows. The other eleven
// include the link at CPU 5, kept as a link in one row and replaced in the other.
INSTANTIATE_TEST_SUITE_P(
    Existing, SandboxReinit,
    ::testing::Values(
        ReinitRow{.name = "kept",
                  .reset = false,
                  .said = "1 node created, 11 nodes kept as they were (--reset starts them over)"},
        ReinitRow{.name = "reset",
                  .reset = true,
                  .said = "1 node created, 11 nodes reset to their starting texts"}),
    RowName());

TEST(SandboxInit, NeverCreatesNodesThroughADirectorySymlink) {
  const Sandbox sandbox;
  const TempDir outside;
  // Takes the directory from a node's path, so the test does not repeat the layout. Everything in
  // it is removed, which leaves init nodes to create below a path that is now a link.
  const fs::path drem = fs::path(sandbox.path(Node::thread_pipeline)).parent_path();
  fs::remove_all(drem);
  fs::create_directory_symlink(outside.path(), drem);

  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "init", sandbox.dir()});

  EXPECT_EQ(run.exit_status, 1);
  // Matches only part of the message, leaving the path and the rest of the wording free.
  EXPECT_NE(run.err.find("it is a symlink, which sandbox init never follows"), std::string::npos)
      << run.err;
  // The exit status alone would not show a node created before the link was noticed; the empty
  // target directory does.
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// One directory that sandbox init must turn down. make_dir is a function because the path depends
// on a base that exists only while the test runs, and some rows first have to put something there.
struct RefusalRow {
  const char* name;
  // Makes the directory to hand to sandbox init inside a fresh directory.
  std::function<std::string(const fs::path& base)> make_dir;
  std::string said;
};

class SandboxInitRefuses : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(SandboxInitRefuses, ExitsWithTwoAndCreatesNothing) {
  const RefusalRow& row = GetParam();
  const TempDir base;
  const std::string dir = row.make_dir(base.path());
  // Recorded after make_dir has run, so the files notes and file that two rows create belong to
  // the expected state.
  const auto before = tree(base.path());

  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "init", dir});

  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  // Together with the two searches below this asks for a single terminated line that holds both
  // the reason and the pointer to the help.
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(see vanto-ctl sandbox init --help)"), std::string::npos) << run.err;
  EXPECT_EQ(tree(base.path()), before);
  // For the rows that end at / the program works outside base, so the comparison above cannot
  // notice anything; the marker's absence at the root is the evidence there.
  EXPECT_FALSE(fs::exists("/.vanto-sandbox"));
}

// The first two rows reach the root by different spellings and expect different messages, so a
// comparison with the text "/" alone would not pass. The last row hands over an empty name, which
// put in front of a node's path would give the path of the real node.
INSTANTIATE_TEST_SUITE_P(
    Directories, SandboxInitRefuses,
    ::testing::Values(RefusalRow{.name = "root",
                                 .make_dir = [](const fs::path&) { return std::string("/"); },
                                 .said = "refusing /"},
                      RefusalRow{.name = "root_spelled_otherwise",
                                 .make_dir =
                                     [](const fs::path& base) {
                                       // The directory new is never created, so the path must be
                                       // judged without all its parts existing. There may be more
                                       // ".." than base has levels, because the root is its own
                                       // parent.
                                       return (base / "new").string() +
                                              "/../../../../../../../../../../..";
                                     },
                                 .said = "a sandbox there would be the device's own nodes"},
                      RefusalRow{.name = "non_empty_directory",
                                 .make_dir =
                                     [](const fs::path& base) {
                                       std::ofstream(base / "notes") << "mine";
                                       return base.string();
                                     },
                                 .said = "is not empty and is no sandbox"},
                      RefusalRow{.name = "file",
                                 .make_dir =
                                     [](const fs::path& base) {
                                       std::ofstream(base / "file") << "mine";
                                       return (base / "file").string();
                                     },
                                 .said = "is not a directory"},
                      RefusalRow{.name = "empty_name",
                                 .make_dir = [](const fs::path&) { return std::string(); },
                                 .said = "would mean the real nodes"}),
    RowName());

// ---- sandbox show -------------------------------------------------------------

TEST(SandboxShow, PrintsOneLinePerNodeWithItsContentQuoted) {
  const Sandbox sandbox;
  sandbox.put(Node::cpu4, "50");
  // Holds the characters that would spoil a listing of one line per node with a tab between the
  // columns: a tab, a quote, a backslash and an unprintable byte.
  sandbox.put(Node::high_cpu_util_boost, "1234 2\t\"\\\x01");
  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "show", sandbox.dir()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::string expected;
  for (std::size_t cpu = 0; cpu < 8; ++cpu) {
    // Casting the index works because CPUs 0 to 7 have those values in the enum. The starting text
    // "0\n" must appear as the characters 0, backslash, n; CPU 4 got no newline and so shows none.
    expected += own_path(static_cast<Node>(cpu)) + (cpu == 4 ? "\t\"50\"\n" : "\t\"0\\n\"\n");
  }
  expected += own_path(Node::gpu_boost) + "\t\"60\\n\"\n";
  // Read without C++ escaping, the line ends in "1234 2\t\"\\\x01": the tab gets its short escape,
  // quote and backslash a backslash in front, and the byte 1 its hexadecimal form.
  expected += own_path(Node::high_cpu_util_boost) + "\t\"1234 2\\t\\\"\\\\\\x01\"\n";
  expected += own_path(Node::low_latency_boost) + "\t\"0 0\\n\"\n";
  expected += own_path(Node::thread_pipeline) + "\t\"0 0\\n\"\n";
  // An exact comparison, so an additional line, another order or a raw control character fails the
  // test.
  EXPECT_EQ(run.out, expected);
}

// One node in an unusual state. setup is called inside the test and not while the rows are built,
// and may return nothing, which skips the row.
struct OddNodeRow {
  const char* name;
  std::function<std::optional<NodeSetup>()> setup;  // nothing: the system lacks what it needs
  std::string described;
  bool read = false;  // the node was read, if not whole
};

class SandboxShowOddNode : public ::testing::TestWithParam<OddNodeRow> {};

// One line for the node, and the listing goes on to the end; nothing blocks
// and at most 4096 bytes of a node are read.
TEST_P(SandboxShowOddNode, GetsOneLineAndTheListingGoesOn) {
  const OddNodeRow& row = GetParam();
  const std::optional<NodeSetup> setup = row.setup();
  // Skips before a sandbox is made. Without this the dereference of setup below would have no
  // value to use.
  if (!setup) {
    GTEST_SKIP() << "this system has no kernel file for " << row.name;
  }
  const Sandbox sandbox;
  set_up(sandbox, {*setup});

  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "show", sandbox.dir()});

  // Only the row for the long file was read, so it alone expects 0. One node that could not be
  // read is enough to make the whole listing end with 1.
  EXPECT_EQ(run.exit_status, row.read ? 0 : 1);
  EXPECT_EQ(line_count(run.out), node_count) << run.out;
  EXPECT_EQ(line_starting(run.out, own_path(setup->node) + "\t"),
            own_path(setup->node) + "\t" + row.described);
  // This node is listed last and no row disturbs it, so the line also shows that the program got
  // past the odd node and did not hang on it.
  EXPECT_EQ(line_starting(run.out, own_path(Node::thread_pipeline) + "\t"),
            own_path(Node::thread_pipeline) + "\t\"0 0\\n\"");
}

// The FIFO has no writer and /dev/full never reaches an end of file, so a program that simply
// opened and read them would hang or read on for ever. The last row stores 10000 bytes and expects
// exactly 4096 of them, which separates a cut at the limit from an unlimited read.
INSTANTIATE_TEST_SUITE_P(
    Nodes, SandboxShowOddNode,
    ::testing::Values(
        OddNodeRow{.name = "missing",
                   .setup = [] { return std::optional(missing(Node::cpu2)); },
                   .described = "missing"},
        OddNodeRow{.name = "directory",
                   .setup = [] { return std::optional(directory_at(Node::gpu_boost)); },
                   .described = "a directory"},
        OddNodeRow{.name = "fifo",
                   .setup = [] { return std::optional(fifo_at(Node::low_latency_boost)); },
                   .described = "a FIFO"},
        OddNodeRow{.name = "endless_device",
                   .setup = [] { return std::optional(link_at(Node::cpu0, "/dev/full")); },
                   .described = "a character device"},
        OddNodeRow{.name = "unreadable",
                   .setup = []() -> std::optional<NodeSetup> {
                     // Reached through a link at CPU 7. The open itself fails here, and the reason
                     // after "unreadable: " is the system's text for EACCES.
                     const std::optional<std::string> target = write_only_kernel_file();
                     return target ? std::optional(link_at(Node::cpu7, *target)) : std::nullopt;
                   },
                   .described = "unreadable: Permission denied"},
        OddNodeRow{
            .name = "longer_than_4096_bytes",
            .setup = [] { return std::optional(holding(Node::cpu1, std::string(10000, 'x'))); },
            .described = "\"" + std::string(4096, 'x') + "\" (the first 4096 bytes)",
            .read = true}),
    RowName());

TEST(SandboxShow, JsonGivesEachNodeWithItsStateAndContent) {
  const Sandbox sandbox;
  set_up(sandbox, {holding(Node::cpu4, "50"), missing(Node::gpu_boost)});
  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "show", "--json", sandbox.dir()});
  // The missing GPU node makes the listing incomplete, so the status is 1 although the document is
  // still printed in full; complete repeats that verdict.
  EXPECT_EQ(run.exit_status, 1);
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document.at("dir"), sandbox.dir());
  EXPECT_EQ(document.at("complete"), false);
  // An assertion and not an expectation, so that a short array ends the test before elements 4 and
  // 8 are looked up.
  ASSERT_EQ(document.at("nodes").size(), node_count);
  const nlohmann::json& cpu4 = document.at("nodes").at(4);
  EXPECT_EQ(cpu4.at("node"), own_path(Node::cpu4));
  EXPECT_EQ(cpu4.at("state"), "file");
  EXPECT_EQ(cpu4.at("content"), "50");
  EXPECT_EQ(cpu4.at("truncated"), false);
  // The GPU is element 8, right behind the CPUs, although all_nodes has it last.
  const nlohmann::json& gpu = document.at("nodes").at(8);
  EXPECT_EQ(gpu.at("node"), own_path(Node::gpu_boost));
  EXPECT_EQ(gpu.at("state"), "missing");
  // Leaving the key out tells a missing node from one whose content is the empty string.
  EXPECT_FALSE(gpu.contains("content"));
}

// ---- check ------------------------------------------------------------------

struct CheckRow {
  // A state of the nodes and the verdict it must produce. At most one node can be named as
  // failing, and failing also decides the expected exit status and which line said is looked for
  // in.
  const char* name;
  // Nothing when the system lacks a kernel file the row needs.
  std::function<std::optional<std::vector<NodeSetup>>()> setup;
  std::optional<Node> failing;  // the node whose line says FAIL; nothing: all pass
  std::string said;             // part of the GPU's line, or of the failing node's
};

class Check : public ::testing::TestWithParam<CheckRow> {};

// One line per node and one for the stamp, exit 0 only when all pass; and
// nothing is written or created, whatever the nodes are.
TEST_P(Check, ReportsEachNodeAndWritesNothing) {
  const CheckRow& row = GetParam();
  // An empty vector and no value mean different things: the first leaves the new sandbox as it is,
  // the second skips the row.
  const std::optional<std::vector<NodeSetup>> setups = row.setup();
  if (!setups) {
    GTEST_SKIP() << "this system has no kernel file for " << row.name;
  }
  const Sandbox sandbox;
  set_up(sandbox, *setups);
  const auto before = tree(sandbox.dir());

  const ProgramRun run = sandbox.ctl({"check"});

  EXPECT_EQ(run.exit_status, row.failing ? 1 : 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  // One line more than there are nodes, for the verdict on the stamp.
  EXPECT_EQ(line_count(run.out), node_count + 1) << run.out;
  for (const Node node : all_nodes) {
    const std::optional<std::string> line = line_starting(run.out, own_path(node) + "\t");
    // Must stop the test on failure, as the checks below dereference line.
    ASSERT_TRUE(line) << run.out;
    // Comparing the optional with a node gives false when it is empty, so a row without a failing
    // node expects "ok: " on all lines.
    const bool fails = row.failing == node;
    EXPECT_EQ(line->rfind(own_path(node) + (fails ? "\tFAIL: " : "\tok: "), 0), 0U) << *line;
    // The other nodes are checked by their prefix alone. When nothing fails, the GPU's line is the
    // one examined, because the number read from it is what most of these rows are about.
    if (fails || (!row.failing && node == Node::gpu_boost)) {
      EXPECT_NE(line->find(row.said), std::string::npos) << *line;
    }
  }
  // Expected in failing rows too: the state of the nodes must not influence the verdict on the
  // stamp.
  EXPECT_EQ(line_starting(run.out, "stamp\t"),
            "stamp\tok: a fresh stamp of this build passes the library's get_tid");
  // Compares all contents, so a check that wrote a test value, or that created the missing node
  // while opening it for writing, would show up here.
  EXPECT_EQ(tree(sandbox.dir()), before);
}

using Setups = std::optional<std::vector<NodeSetup>>;

// Leaves the other nodes alone, so the verdict of the row depends on how this one text is read as
// a number.
Setups gpu_text(const std::string& text) { return std::vector{holding(Node::gpu_boost, text)}; }

// The node as a symlink to a kernel file, when the system has one.
Setups link_to_kernel_file(Node node, const std::optional<std::string>& target) {
  // Passes the absence of a kernel file on as the absence of a setup, which the test turns into a
  // skip.
  return target ? Setups(std::vector{link_at(node, *target)}) : std::nullopt;
}

// The GPU rows mark out what counts as a number: white space and one sign may precede the digits
// and other text may follow, but "- 5" fails since no digit follows the sign, and 2147483648 is
// one above the largest value accepted. With 148 spaces the digit 5 is byte 149 and is kept; with
// 149 it is byte 150 and lost. 145 spaces and "12345" make 150 bytes, and the text is rejected
// instead of being read as 1234.
INSTANTIATE_TEST_SUITE_P(
    Sandbox, Check,
    ::testing::Values(
        CheckRow{.name = "new_sandbox",
                 .setup = [] { return Setups(std::vector<NodeSetup>{}); },
                 .failing = std::nullopt,
                 .said = "ok: opens for writing, reads \"60\\n\", the number 60"},
        CheckRow{.name = "missing_node",
                 .setup = [] { return Setups(std::vector{missing(Node::cpu3)}); },
                 .failing = Node::cpu3,
                 .said = "FAIL: missing"},
        CheckRow{.name = "directory_node",
                 .setup = [] { return Setups(std::vector{directory_at(Node::low_latency_boost)}); },
                 .failing = Node::low_latency_boost,
                 .said = "FAIL: a directory, not a regular file as a node is"},
        CheckRow{.name = "fifo_node",
                 .setup = [] { return Setups(std::vector{fifo_at(Node::cpu6)}); },
                 .failing = Node::cpu6,
                 .said = "FAIL: a FIFO"},
        CheckRow{
            .name = "read_only_node",
            .setup =
                [] { return link_to_kernel_file(Node::thread_pipeline, read_only_kernel_file()); },
            .failing = Node::thread_pipeline,
            .said = "FAIL: cannot be opened for writing: Permission denied"},
        CheckRow{
            .name = "unreadable_gpu",
            .setup = [] { return link_to_kernel_file(Node::gpu_boost, write_only_kernel_file()); },
            .failing = Node::gpu_boost,
            .said = "cannot be read: unreadable: Permission denied"},
        CheckRow{.name = "gpu_not_a_number",
                 .setup = [] { return gpu_text("fast\n"); },
                 .failing = Node::gpu_boost,
                 .said = "reads \"fast\\n\", which is not a number: the capture would fail"},
        CheckRow{.name = "gpu_empty",
                 .setup = [] { return gpu_text(""); },
                 .failing = Node::gpu_boost,
                 .said = "not a number"},
        CheckRow{.name = "gpu_sign_alone",
                 .setup = [] { return gpu_text("- 5"); },
                 .failing = Node::gpu_boost,
                 .said = "not a number"},
        CheckRow{.name = "gpu_above_int32",
                 .setup = [] { return gpu_text("2147483648"); },
                 .failing = Node::gpu_boost,
                 .said = "not a number"},
        CheckRow{.name = "gpu_space_sign_and_tail",
                 .setup = [] { return gpu_text(" \t\n-7 kHz\n"); },
                 .failing = std::nullopt,
                 .said = "the number -7"},
        CheckRow{.name = "gpu_plus_sign",
                 .setup = [] { return gpu_text("+15"); },
                 .failing = std::nullopt,
                 .said = "the number 15"},
        CheckRow{.name = "gpu_int32_max",
                 .setup = [] { return gpu_text("2147483647\n"); },
                 .failing = std::nullopt,
                 .said = "the number 2147483647"},
        CheckRow{.name = "gpu_int32_min",
                 .setup = [] { return gpu_text("-2147483648"); },
                 .failing = std::nullopt,
                 .said = "the number -2147483648"},
        // The capture keeps the first 149 bytes of what it reads; a number that runs on
        // past them is none.
        CheckRow{.name = "gpu_digit_within_the_capture",
                 .setup = [] { return gpu_text(std::string(148, ' ') + "5"); },
                 .failing = std::nullopt,
                 .said = "the number 5"},
        CheckRow{.name = "gpu_digit_past_the_capture",
                 .setup = [] { return gpu_text(std::string(149, ' ') + "5"); },
                 .failing = Node::gpu_boost,
                 .said = "not a number"},
        CheckRow{.name = "gpu_number_cut_by_the_capture",
                 .setup = [] { return gpu_text(std::string(145, ' ') + "12345"); },
                 .failing = Node::gpu_boost,
                 .said = ", which is not a number: the capture would fail"}),
    RowName());

TEST(Check, JsonGivesTheSameReport) {
  const Sandbox sandbox;
  // One failing and one passing node with a text other than the starting one, so that the report
  // has to come from the files.
  set_up(sandbox, {missing(Node::cpu3), holding(Node::gpu_boost, "75\n")});
  const ProgramRun run = sandbox.ctl({"check", "--json"});
  EXPECT_EQ(run.exit_status, 1);
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document.at("ok"), false);
  // The stamp passes although the run as a whole does not; ok at the top combines the parts.
  EXPECT_EQ(document.at("stamp").at("passes"), true);
  ASSERT_EQ(document.at("nodes").size(), node_count);
  const nlohmann::json& cpu3 = document.at("nodes").at(3);
  EXPECT_EQ(cpu3.at("node"), own_path(Node::cpu3));
  // node is the path without the root and path the file actually used, with the sandbox directory
  // in front.
  EXPECT_EQ(cpu3.at("path"), sandbox.path(Node::cpu3).string());
  EXPECT_EQ(cpu3.at("exists"), false);
  EXPECT_EQ(cpu3.at("opens_for_writing"), false);
  EXPECT_EQ(cpu3.at("ok"), false);
  EXPECT_EQ(cpu3.at("problem"), "missing");
  const nlohmann::json& gpu = document.at("nodes").at(8);
  EXPECT_EQ(gpu.at("node"), own_path(Node::gpu_boost));
  EXPECT_EQ(gpu.at("opens_for_writing"), true);
  EXPECT_EQ(gpu.at("reads"), true);
  // The text keeps its newline, while number below holds the value taken from it as a JSON number.
  EXPECT_EQ(gpu.at("text"), "75\n");
  EXPECT_EQ(gpu.at("number"), 75);
  EXPECT_EQ(gpu.at("ok"), true);
}

TEST(Check, AStampTheLoadedLibraryRefusesFails) {
  const Sandbox sandbox;
  // Another library is loaded in place of the usual one, and the sandbox is left as made. The row
  // new_sandbox shows that such nodes pass, so the status 1 is expected on account of the stamp.
  const ProgramRun run = sandbox.ctl({"--library", VANTO_STAND_IN_LIBRARY, "check"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(line_starting(run.out, "stamp\t"),
            "stamp\tFAIL: a fresh stamp of this build fails the library's get_tid: the library "
            "checks another access constant than this build mints with");
}

// ---- Requests -----------------------------------------------------------

struct RequestRow {
  // One command line with its expected effect. The members with defaults may be left out of a row,
  // and leaving out or err is itself a demand: that stream must then be empty. A row whose run
  // both succeeds in part and fails in part has to fill in both.
  const char* name;
  std::vector<std::string> args;
  std::vector<NodeText> before{};  // set after `sandbox init`
  std::vector<NodeText> after{};   // every other node keeps its starting text
  int exit_status = 0;
  std::string out{};  // part of standard output; "" when it must be empty
  std::string err{};  // part of standard error; "" when it must be empty
};

class Request : public ::testing::TestWithParam<RequestRow> {};

TEST_P(Request, WritesTheNodeBytesAndReportsTheResult) {
  const RequestRow& row = GetParam();
  const Sandbox sandbox;
  for (const NodeText& entry : row.before) {
    // Put there before the program starts, since the library captures the GPU's value at the first
    // request of a run. No value removes the node.
    sandbox.put(entry.node, entry.text);
  }
  const ProgramRun run = sandbox.ctl(row.args);

  EXPECT_EQ(run.exit_status, row.exit_status) << run.out << run.err;
  if (row.out.empty()) {
    EXPECT_EQ(run.out, "");
  } else {
    EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
  }
  if (row.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
  }
  // A node listed in both keeps what `after` says; one set only before keeps
  // what it was set to.
  std::vector<NodeText> expected = row.after;
  // Entries from before go behind those from after, and expect_nodes takes the first match. For
  // cpu_reset the list is CPU 4 with "0", then CPU 4 with "", so "0" is expected; a GPU set to
  // "75\n" and named only in before must still hold that.
  expected.insert(expected.end(), row.before.begin(), row.before.end());
  expect_nodes(sandbox, expected);
}

// Builds the rows in a function because some expected outputs are put together from node paths and
// stale stamps. The number after "= " is the count of bytes written, for example 6 for "1234 2",
// and -1 marks a refusal or a failure.
std::vector<RequestRow> request_rows() {
  const std::string gpu_node = own_path(Node::gpu_boost);
  // Since a file is not truncated, what remains depends on lengths. "50" covers both bytes of
  // "0\n", "7" leaves the newline, and "7 1" over "0 0\n" gives "7 1\n". Resets start from an
  // empty file, because "0" written over "0\n" would leave no trace to check. A thread node shows
  // a negative payload as unsigned 32 bits: 0x8000 is -32768 as a signed 16-bit number, and
  // 4294967296 - 32768 = 4294934528.
  return {
      // Sandbox nodes are plain files: the library writes each text from the
      // start of the file and never truncates it.
      {.name = "cpu_boost",
       .args = {"cpu-boost", "4", "50"},
       .after = {{Node::cpu4, "50"}},
       .out = "raise CPU 4 boost to 50: apply_value(0x"},
      {.name = "result_line_quotes_the_text",
       .args = {"cpu-boost", "4", "50"},
       .after = {{Node::cpu4, "50"}},
       .out = ", 4, 38, false) = 2: wrote \"50\"\n"},
      {.name = "cpu_boost_shorter_than_the_node",
       .args = {"cpu-boost", "0", "7"},
       .after = {{Node::cpu0, "7\n"}},
       .out = ") = 1: wrote \"7\""},
      {.name = "cpu_boost_negative",
       .args = {"cpu-boost", "3", "-5"},
       .after = {{Node::cpu3, "-5"}},
       .out = "wrote \"-5\""},
      {.name = "cpu_boost_lowest",
       .args = {"cpu-boost", "3", "-32768"},
       .after = {{Node::cpu3, "-32768"}},
       .out = "boost to -32768: apply_value(0x"},
      {.name = "cpu_boost_highest",
       .args = {"cpu-boost", "7", "32767"},
       .after = {{Node::cpu7, "32767"}},
       .out = "= 5: wrote \"32767\""},
      {.name = "cpu_boost_in_hex",
       .args = {"cpu-boost", "3", "0x10"},
       .after = {{Node::cpu3, "16"}},
       .out = "wrote \"16\""},
      {.name = "cpu_reset",
       .args = {"cpu-reset", "4"},
       .before = {{Node::cpu4, ""}},
       .after = {{Node::cpu4, "0"}},
       .out = "(0xFFFFFFFF, 4, 38, false) = 1: wrote \"0\""},
      {.name = "gpu_boost",
       .args = {"gpu-boost", "90"},
       .after = {{Node::gpu_boost, "90\n"}},
       .out = ", 0, 148, false) = 2: wrote \"90\""},
      {.name = "gpu_boost_then_restore_in_one_run",
       .args = {"gpu-boost", "90", "gpu-restore"},
       .after = {{Node::gpu_boost, "60\n"}},
       .out = "\nrestore GPU: apply_value(0xFFFFFFFF, 0, 148, false) = 2: wrote \"60\" (the value "
              "this run captured at its first request)\n"},
      {.name = "show_prints_the_node_after_each_request",
       .args = {"--show", "gpu-boost", "90", "gpu-restore"},
       .after = {{Node::gpu_boost, "60\n"}},
       .out =
           "= 2: wrote \"90\"\n" + gpu_node +
           "\t\"90\\n\"\nrestore GPU: " + "apply_value(0xFFFFFFFF, " +
           "0, 148, false) = 2: wrote \"60\" (the value this run captured at its first request)\n" +
           gpu_node + "\t\"60\\n\"\n"},
      {.name = "show_after_a_refused_request",
       .args = {"--show", "raw", stale(50), "4", "38"},
       .exit_status = 1,
       .out = own_path(Node::cpu4) + "\t\"0\\n\"\n",
       .err = "= -1: refused: stale stamp\n"},
      {.name = "gpu_restore_alone_writes_back_what_its_run_captured",
       .args = {"gpu-restore"},
       .before = {{Node::gpu_boost, "75\n"}},
       .out = "wrote \"75\""},
      {.name = "gpu_restore_with_nothing_captured",
       .args = {"gpu-restore"},
       .before = {{Node::gpu_boost, std::nullopt}},
       .exit_status = 1,
       .err = "= -1: nothing captured to restore (cannot read "},
      {.name = "task_boost",
       .args = {"task-boost", "1234"},
       .after = {{Node::high_cpu_util_boost, "1234 2"}},
       .out = ", 44, false) = 6: wrote \"1234 2\""},
      {.name = "task_boost_highest_thread_id",
       .args = {"task-boost", "32767"},
       .after = {{Node::high_cpu_util_boost, "32767 2"}},
       .out = "wrote \"32767 2\""},
      {.name = "task_boost_release",
       .args = {"task-boost", "1234", "--release"},
       .after = {{Node::high_cpu_util_boost, "1234 0"}},
       .out = ", 44, true) = 6: wrote \"1234 0\""},
      {.name = "low_latency",
       .args = {"low-latency", "99"},
       .after = {{Node::low_latency_boost, "99 1"}},
       .out = ", 64, false) = 4: wrote \"99 1\""},
      {.name = "low_latency_release",
       .args = {"low-latency", "--release", "99"},
       .after = {{Node::low_latency_boost, "99 0"}},
       .out = "release low latency of thread 99"},
      {.name = "pipeline",
       .args = {"pipeline", "7"},
       .after = {{Node::thread_pipeline, "7 1\n"}},
       .out = ", 167, false) = 3: wrote \"7 1\""},
      {.name = "pipeline_release",
       .args = {"pipeline", "7", "--release"},
       .after = {{Node::thread_pipeline, "7 0\n"}},
       .out = ", 167, true) = 3"},
      {.name = "double_dash_before_the_subcommand",
       .args = {"--", "cpu-reset", "4"},
       .before = {{Node::cpu4, ""}},
       .after = {{Node::cpu4, "0"}},
       .out = "reset CPU 4 boost"},
      {.name = "double_dash_before_an_argument",
       .args = {"cpu-boost", "4", "--", "-7"},
       .after = {{Node::cpu4, "-7"}},
       .out = "wrote \"-7\""},
      {.name = "double_dash_after_a_flag",
       .args = {"pipeline", "--release", "--", "7"},
       .after = {{Node::thread_pipeline, "7 0\n"}},
       .out = ", 167, true) = 3"},
      {.name = "same_subcommand_twice_in_one_run",
       .args = {"cpu-boost", "1", "10", "cpu-boost", "2", "20"},
       .after = {{Node::cpu1, "10"}, {Node::cpu2, "20"}},
       .out = "raise CPU 2 boost to 20"},
      {.name = "one_failure_fails_the_run",
       .args = {"cpu-boost", "1", "10", "raw", stale(20), "2", "38"},
       .after = {{Node::cpu1, "10"}},
       .exit_status = 1,
       .out = "raise CPU 1 boost to 10",
       .err = "refused: stale stamp"},
      {.name = "raw_stale_stamp_is_refused_on_a_value_node",
       .args = {"raw", stale(50), "4", "38"},
       .exit_status = 1,
       .err = "= -1: refused: stale stamp"},
      {.name = "raw_stale_stamp_is_refused_on_the_gpu",
       .args = {"raw", stale(90), "0", "148"},
       .exit_status = 1,
       .err = "= -1: refused: stale stamp"},
      {.name = "raw_payload_zero_is_refused",
       .args = {"raw", stale(0), "4", "38"},
       .exit_status = 1,
       .err = "= -1: refused: payload 0"},
      {.name = "raw_stale_stamp_writes_thread_id_zero",
       .args = {"raw", stale(1234), "0", "44"},
       .after = {{Node::high_cpu_util_boost, "0 2\n"}},
       .out = "= 3: wrote \"0 2\" (stale stamp: thread id written as 0)"},
      {.name = "raw_stale_stamp_on_low_latency",
       .args = {"raw", stale(1234), "0", "64"},
       .after = {{Node::low_latency_boost, "0 1\n"}},
       .out = "thread id written as 0"},
      {.name = "raw_release_needs_no_stamp",
       .args = {"raw", stale(1234), "0", "167", "--release"},
       .after = {{Node::thread_pipeline, "1234 0"}},
       .out = ", 167, true) = 6: wrote \"1234 0\""},
      // raw sends a payload as the library reads it: bits 15..0, signed.
      {.name = "raw_payload_0x8000_on_a_thread_node",
       .args = {"raw", "0x00008000", "0", "44", "--release"},
       .after = {{Node::high_cpu_util_boost, "4294934528 0"}},
       .out = "= 12: wrote \"4294934528 0\""},
      {.name = "raw_minus_one_on_a_thread_node",
       .args = {"raw", "-1", "0", "64", "--release"},
       .after = {{Node::low_latency_boost, "4294967295 0"}},
       .out = "wrote \"4294967295 0\""},
      {.name = "raw_minus_one_resets_a_cpu",
       .args = {"raw", "-1", "6", "38"},
       .before = {{Node::cpu6, ""}},
       .after = {{Node::cpu6, "0"}},
       .out = ") = 1: wrote \"0\""},
      {.name = "raw_all_ones_in_hex_resets_a_cpu",
       .args = {"raw", "0xFFFFFFFF", "6", "38"},
       .before = {{Node::cpu6, ""}},
       .after = {{Node::cpu6, "0"}},
       .out = ") = 1"},
      {.name = "raw_any_cpu_number",
       .args = {"raw", "-1", "9", "38"},
       .exit_status = 1,
       .err = "apply_value(0xFFFFFFFF, 9, 38, false) = -1: refused: CPU number outside 0-7"},
      {.name = "raw_negative_cpu_number",
       .args = {"raw", "-1", "-1", "38"},
       .exit_status = 1,
       .err = "(0xFFFFFFFF, -1, 38, false) = -1"},
      {.name = "raw_code_without_a_node",
       .args = {"raw", "1", "0", "23"},
       .exit_status = 1,
       .err = "refused: code 23 names no node"},
      {.name = "raw_unknown_code",
       .args = {"raw", "1", "0", "39"},
       .exit_status = 1,
       .err = "refused: no node has code 39"},
      {.name = "missing_node",
       .args = {"cpu-boost", "5", "50"},
       .before = {{Node::cpu5, std::nullopt}},
       .exit_status = 1,
       .err = "/cpu5/cpufreq/drem/boost: No such file or directory"},
      {.name = "missing_thread_node",
       .args = {"pipeline", "7"},
       .before = {{Node::thread_pipeline, std::nullopt}},
       .exit_status = 1,
       .err = "sched_pipeline: No such file or directory"},
  };
}

// ValuesIn copies the rows, so the temporary vector may go away. The row's name becomes part of
// the test's name.
INSTANTIATE_TEST_SUITE_P(Sandbox, Request, ::testing::ValuesIn(request_rows()), RowName());

TEST(Stamp, PrintsAFreshStampForThePayloadWithoutLoadingTheLibrary) {
  // Points --library at a file that does not exist. A request with such a library fails, as the
  // Library tests show, so success here means that stamp did without it.
  const ProgramRun run = run_program(vanto_ctl, {"--library", "/nonexistent.so", "stamp", "42"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Ten characters and a newline make 11, the same as sizeof gives for the literal with its
  // terminating zero. The assertion also keeps stoul below from being handed an empty text.
  ASSERT_EQ(run.out.size(), sizeof "0x12345678") << run.out;
  // With base 16 stoul accepts the leading "0x" and stops at the newline.
  const auto value = static_cast<std::uint32_t>(std::stoul(run.out, nullptr, 16));
  // The payload travels in the low 16 bits, so 42 must come back unchanged once the upper half is
  // masked off.
  EXPECT_EQ(value & 0xFFFFU, 42U);
  EXPECT_LT(model::minted_of(static_cast<std::int32_t>(value), model::access_constant),
            model::period)
      << "the stamp is a tick count of one second";
}

// ---- Errors before anything is sent ---------------------------------------

struct UsageRow {
  // One command line that must be turned down before anything is sent. topic ends with a space
  // when it is not empty, because it is pasted directly in front of "--help"; left empty, it gives
  // the hint to the top-level help.
  const char* name;
  std::vector<std::string> args;
  std::string said;     // part of the one line on stderr
  std::string topic{};  // the help it points to: "vanto-ctl TOPIC--help"
  // Cleared by the rows that test --root itself: ctl would put a valid --root in front, and the
  // program would then see the option twice.
  bool with_root = true;
};

class UsageError : public ::testing::TestWithParam<UsageRow> {};

// One line in vanto-ctl's words that points to the right help, exit status 2,
// and the sandbox as it was: nothing sent, created or truncated.
TEST_P(UsageError, PrintsOneLineExitsWithTwoAndChangesNothing) {
  const UsageRow& row = GetParam();
  const Sandbox sandbox;
  const auto before = tree(sandbox.dir());
  // Rows without a root run with no sandbox named on the command line, so they have to be rejected
  // while the arguments are being parsed.
  const ProgramRun run = row.with_root ? sandbox.ctl(row.args) : run_program(vanto_ctl, row.args);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  EXPECT_EQ(run.err.rfind("vanto-ctl: ", 0), 0U) << run.err;
  EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
  const std::string hint = " (see vanto-ctl " + row.topic + "--help)\n";
  // Checks that the message ends with the hint. The size is compared first because the subtraction
  // is unsigned: with a message shorter than the hint it would wrap round, and compare would throw
  // on a position past the end. Equality is not enough either, since a reason must precede the
  // hint.
  EXPECT_TRUE(run.err.size() > hint.size() &&
              run.err.compare(run.err.size() - hint.size(), hint.size(), hint) == 0)
      << run.err;
  // Covers contents as well as names, so a node truncated by an early open would be caught.
  EXPECT_EQ(tree(sandbox.dir()), before);
}

// Many rows sit just outside a limit whose inner side the Request rows use: CPU 7 works and 8 does
// not, and -32768 works but -32769 does not. 0xFFFF is refused as 65535 and not taken for -1. raw
// checks only whether a number fits its width, so CPU 9 reaches the library there. In
// bad_second_request the first request is valid, and the unchanged tree shows that it was not
// sent.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    ::testing::Values(
        UsageRow{.name = "cpu_above_7",
                 .args = {"cpu-boost", "8", "50"},
                 .said = "CPU: 8 is out of range",
                 .topic = "cpu-boost "},
        UsageRow{.name = "value_zero",
                 .args = {"cpu-boost", "4", "0"},
                 .said = "VALUE: the library refuses 0 (a payload of 0 writes nothing)",
                 .topic = "cpu-boost "},
        UsageRow{
            .name = "value_above_int16",
            .args = {"cpu-boost", "3", "40000"},
            .said =
                "VALUE: 40000 is out of range (-32768 to 32767: the library reads the payload as "
                "a signed 16-bit number)",
            .topic = "cpu-boost "},
        UsageRow{.name = "value_below_int16",
                 .args = {"cpu-boost", "3", "-32769"},
                 .said = "VALUE: -32769 is out of range",
                 .topic = "cpu-boost "},
        UsageRow{.name = "missing_argument",
                 .args = {"cpu-boost", "4"},
                 .said = "cpu-boost needs VALUE",
                 .topic = "cpu-boost "},
        UsageRow{.name = "trailing_garbage",
                 .args = {"cpu-boost", "4x", "5"},
                 .said = "CPU: \"4x\" is not a number",
                 .topic = "cpu-boost "},
        UsageRow{.name = "cpu_below_0",
                 .args = {"cpu-reset", "-1"},
                 .said = "CPU: -1 is out of range",
                 .topic = "cpu-reset "},
        UsageRow{.name = "extra_argument",
                 .args = {"cpu-reset", "4", "5"},
                 .said = "cpu-reset takes no further argument \"5\"",
                 .topic = "cpu-reset "},
        UsageRow{.name = "unknown_option",
                 .args = {"cpu-reset", "4", "--release"},
                 .said = "cpu-reset has no option --release",
                 .topic = "cpu-reset "},
        UsageRow{.name = "gpu_value_zero",
                 .args = {"gpu-boost", "0"},
                 .said = "the library refuses 0",
                 .topic = "gpu-boost "},
        UsageRow{.name = "gpu_value_as_16_bits",
                 .args = {"gpu-boost", "0xFFFF"},
                 .said = "VALUE: 0xFFFF is out of range",
                 .topic = "gpu-boost "},
        UsageRow{.name = "not_a_number",
                 .args = {"gpu-boost", "ninety"},
                 .said = "\"ninety\" is not a number",
                 .topic = "gpu-boost "},
        UsageRow{.name = "restore_takes_nothing",
                 .args = {"gpu-restore", "5"},
                 .said = "gpu-restore takes no further argument \"5\"",
                 .topic = "gpu-restore "},
        UsageRow{
            .name = "thread_id_above_int16",
            .args = {"task-boost", "40000"},
            .said =
                "TID: 40000 is out of range (1 to 32767: a larger thread id cannot travel in the "
                "16-bit payload)",
            .topic = "task-boost "},
        UsageRow{.name = "thread_id_zero",
                 .args = {"task-boost", "0"},
                 .said = "TID: 0 is out of range",
                 .topic = "task-boost "},
        UsageRow{.name = "flag_with_a_value",
                 .args = {"task-boost", "--release=1", "5"},
                 .said = "--release takes no value",
                 .topic = "task-boost "},
        UsageRow{.name = "negative_thread_id",
                 .args = {"low-latency", "-5"},
                 .said = "TID: -5 is out of range",
                 .topic = "low-latency "},
        UsageRow{.name = "thread_id_in_hex_above_int16",
                 .args = {"pipeline", "0x10000"},
                 .said = "TID: 0x10000 is out of range",
                 .topic = "pipeline "},
        UsageRow{.name = "raw_value_above_32_bits",
                 .args = {"raw", "4294967296", "0", "38"},
                 .said = "VALUE: 4294967296 is out of range",
                 .topic = "raw "},
        UsageRow{.name = "raw_cpu_above_16_bits",
                 .args = {"raw", "1", "32768", "38"},
                 .said = "CPU: 32768 is out of range",
                 .topic = "raw "},
        UsageRow{.name = "raw_code_above_16_bits",
                 .args = {"raw", "1", "0", "32768"},
                 .said = "CODE: 32768 is out of range",
                 .topic = "raw "},
        UsageRow{.name = "bad_hex_digit",
                 .args = {"raw", "0x1G", "0", "38"},
                 .said = "\"0x1G\" is not a number",
                 .topic = "raw "},
        UsageRow{.name = "raw_missing_code",
                 .args = {"raw", "1", "0"},
                 .said = "raw needs CODE",
                 .topic = "raw "},
        UsageRow{.name = "payload_above_16_bits",
                 .args = {"stamp", "70000"},
                 .said = "PAYLOAD: 70000 is out of range",
                 .topic = "stamp "},
        UsageRow{.name = "check_takes_nothing",
                 .args = {"check", "x"},
                 .said = "check takes no further argument",
                 .topic = "check "},
        UsageRow{.name = "check_unknown_option",
                 .args = {"check", "--all"},
                 .said = "check has no option --all",
                 .topic = "check "},
        UsageRow{.name = "sandbox_init_without_dir",
                 .args = {"sandbox", "init"},
                 .said = "sandbox init needs DIR",
                 .topic = "sandbox init "},
        UsageRow{.name = "sandbox_show_empty_dir",
                 .args = {"sandbox", "show", ""},
                 .said = "which would mean the real nodes",
                 .topic = "sandbox show "},
        UsageRow{.name = "sandbox_show_two_dirs",
                 .args = {"sandbox", "show", "a", "b"},
                 .said = "sandbox show takes no further argument \"b\"",
                 .topic = "sandbox show "},
        UsageRow{.name = "sandbox_without_action",
                 .args = {"sandbox"},
                 .said = "sandbox needs init or show",
                 .topic = "sandbox "},
        UsageRow{.name = "sandbox_unknown_action",
                 .args = {"sandbox", "frob", "x"},
                 .said = "sandbox has no action \"frob\"",
                 .topic = "sandbox "},
        UsageRow{.name = "unknown_subcommand",
                 .args = {"frobnicate"},
                 .said = "unknown subcommand \"frobnicate\""},
        UsageRow{.name = "no_subcommand", .args = {}, .said = "nothing to do: name a subcommand"},
        UsageRow{.name = "unknown_own_option",
                 .args = {"--bogus", "cpu-reset", "4"},
                 .said = "vanto-ctl has no option --bogus"},
        UsageRow{.name = "root_twice",
                 .args = {"--root", "/elsewhere", "cpu-reset", "4"},
                 .said = "--root given twice"},
        UsageRow{.name = "own_option_after_a_subcommand",
                 .args = {"cpu-reset", "4", "--root"},
                 .said = "cpu-reset has no option --root",
                 .topic = "cpu-reset "},
        UsageRow{.name = "root_without_dir",
                 .args = {"--root"},
                 .said = "--root needs a DIR",
                 .with_root = false},
        UsageRow{.name = "root_empty",
                 .args = {"--root", "", "cpu-reset", "4"},
                 .said = "--root needs a directory; an empty one would mean the real nodes",
                 .with_root = false},
        UsageRow{.name = "library_empty",
                 .args = {"--library", "", "cpu-reset", "4"},
                 .said = "--library needs a file name; an empty one would load vanto-ctl itself"},
        UsageRow{.name = "library_twice",
                 .args = {"--library", "a.so", "--library=b.so", "cpu-reset", "4"},
                 .said = "--library given twice"},
        // The whole command line is checked before the first request goes out.
        UsageRow{.name = "bad_second_request",
                 .args = {"cpu-boost", "4", "50", "cpu-boost", "9", "50"},
                 .said = "CPU: 9 is out of range",
                 .topic = "cpu-boost "}),
    RowName());

// ---- Conventions ------------------------------------------------------------

TEST(Conventions, VersionGivesTheVersionAndTheStampTimingButNotTheAccessConstant) {
  const ProgramRun run = run_program(vanto_ctl, {"--version"});
  EXPECT_EQ(run.exit_status, 0);
  // The newline is part of the prefix, so the first line must hold the name and the version and
  // nothing more.
  EXPECT_EQ(run.out.rfind(std::string("vanto-ctl ") + VANTO_VERSION + "\n", 0), 0U) << run.out;
  EXPECT_NE(run.out.find("a tick is " + std::to_string(model::tick_us) + " us"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("fresh for " + std::to_string(model::window) + " ticks"),
            std::string::npos)
      << run.out;
  // Four digits and the terminator need five bytes, so seven are enough. The digits are written
  // without "0x" so that the search also finds them inside a longer number.
  char hex[sizeof "0x1234"];
  (void)std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(model::access_constant));
  std::string lower = run.out;
  // Lowercasing the output makes one search cover both spellings of the hexadecimal digits. The
  // lambda takes an unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(lower.find(hex), std::string::npos) << run.out;
  // The same constant in decimal, which the hexadecimal search above would miss.
  EXPECT_EQ(run.out.find(std::to_string(model::access_constant)), std::string::npos) << run.out;
}

// Marks the footer in the help. The top-level help must contain it exactly once and the help of a
// subcommand not at all; both tests share this text, so they cannot drift apart.
const std::string footer_text = "Exit status:";

TEST(Conventions, TopLevelHelpStartsWithUsageAndEndsWithTheFooterOnce) {
  const ProgramRun run = run_program(vanto_ctl, {"--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out.rfind("Usage: vanto-ctl [OPTIONS] SUBCOMMAND", 0), 0U) << run.out;
  const std::size_t footer = run.out.find(footer_text);
  EXPECT_NE(footer, std::string::npos) << run.out;
  // Searches on from just behind the first match. If there was none, npos + 1 wraps to 0 and the
  // search simply fails again, so a missing footer is reported by the check above alone.
  EXPECT_EQ(run.out.find(footer_text, footer + 1), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("vanto-ctl SUBCOMMAND --help"), std::string::npos) << run.out;
}

// The parameter is the list of words that name a subcommand: one for most of them, two for the
// actions of sandbox.
class SubcommandHelp : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SubcommandHelp, StartsWithItsUsageAndHasNoFooter) {
  // Copied because --help is appended below, and the parameter itself is constant.
  std::vector<std::string> args = GetParam();
  std::string name;
  for (const std::string& word : args) {
    // Joins the words with single spaces, so sandbox and init become "sandbox init", as the usage
    // line has them. It runs before --help is added, which must not become part of the name.
    name += (name.empty() ? "" : " ") + word;
  }
  args.emplace_back("--help");
  const ProgramRun run = run_program(vanto_ctl, args);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Usage: vanto-ctl [OPTIONS] " + name, 0), 0U) << run.out;
  EXPECT_EQ(run.out.find(footer_text), std::string::npos) << run.out;
  // The help must not mark its arguments with this word.
  EXPECT_EQ(run.out.find("REQUIRED"), std::string::npos) << run.out;
}

// A subcommand added to the program is covered only once it is listed here. The lambda at the end
// derives each test's name from the words.
INSTANTIATE_TEST_SUITE_P(
    Subcommands, SubcommandHelp,
    ::testing::Values(std::vector<std::string>{"cpu-boost"}, std::vector<std::string>{"cpu-reset"},
                      std::vector<std::string>{"gpu-boost"},
                      std::vector<std::string>{"gpu-restore"},
                      std::vector<std::string>{"task-boost"},
                      std::vector<std::string>{"low-latency"}, std::vector<std::string>{"pipeline"},
                      std::vector<std::string>{"raw"}, std::vector<std::string>{"stamp"},
                      std::vector<std::string>{"check"}, std::vector<std::string>{"sandbox"},
                      std::vector<std::string>{"sandbox", "init"},
                      std::vector<std::string>{"sandbox", "show"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& row) {
      std::string name;
      for (const std::string& word : row.param) {
        // An underscore here and not a space, because the result is used as a test name.
        name += (name.empty() ? "" : "_") + word;
      }
      // GoogleTest accepts only letters, digits and underscores in such names, so cpu-boost
      // becomes cpu_boost. The names must also stay distinct, which they do for the rows above.
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(Conventions, ArgumentsReadInHelpAsTheirNames) {
  const ProgramRun run = run_program(vanto_ctl, {"cpu-boost", "--help"});
  // The newline, two spaces and the space behind pin the match to an entry of the argument list;
  // the usage line at the top would not satisfy it.
  EXPECT_NE(run.out.find("\n  CPU "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  VALUE "), std::string::npos) << run.out;
}

// A command whose output cannot be delivered. written is the one node that changes all the same,
// or nothing for commands that send no request.
struct FullOutputRow {
  const char* name;
  std::vector<std::string> args;
  std::optional<NodeText> written;  // a request still reaches its node
};

class FullOutput : public ::testing::TestWithParam<FullOutputRow> {};

TEST_P(FullOutput, AFailedWriteToStandardOutputExitsWithOne) {
  const FullOutputRow& row = GetParam();
  const Sandbox sandbox;
  // The arguments are put together by hand because ctl offers no way to redirect standard output.
  std::vector<std::string> args{"--root", sandbox.dir()};
  args.insert(args.end(), row.args.begin(), row.args.end());
  // Standard output goes to /dev/full, where writes fail with ENOSPC. That gives the message below
  // its ending, and the program has to notice an error that may only surface when buffered output
  // is flushed.
  const ProgramRun run = run_program(vanto_ctl, args, "/dev/full");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "vanto-ctl: cannot write to standard output: No space left on device\n");
  // Without a written node the list is empty and all nodes must hold their starting texts.
  expect_nodes(sandbox,
               row.written ? std::vector<NodeText>{*row.written} : std::vector<NodeText>{});
}

// In the row request CPU 1 holds "10" although its report was lost: the write to the node comes
// before the output. CPU 2 is not listed and so must still hold "0\n".
INSTANTIATE_TEST_SUITE_P(
    DevFull, FullOutput,
    ::testing::Values(
        FullOutputRow{.name = "stamp", .args = {"stamp", "1"}, .written = std::nullopt},
        FullOutputRow{.name = "help", .args = {"--help"}, .written = std::nullopt},
        FullOutputRow{.name = "version", .args = {"--version"}, .written = std::nullopt},
        FullOutputRow{.name = "check", .args = {"check"}, .written = std::nullopt},
        // The first report is lost, so the second request is never sent.
        FullOutputRow{.name = "request",
                      .args = {"cpu-boost", "1", "10", "cpu-boost", "2", "20"},
                      .written = NodeText{Node::cpu1, "10"}}),
    RowName());

// ---- The library ------------------------------------------------------------

TEST(Library, AMissingFileIsNamedAndNothingIsSent) {
  const Sandbox sandbox;
  // The request itself is valid, so the failure can only stem from the library.
  const ProgramRun run =
      sandbox.ctl({"--library", "/nonexistent/libzel-vanto-secure.so", "cpu-boost", "4", "50"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  // Stops after the colon, because what follows is the reason and its wording is left open.
  EXPECT_NE(run.err.find("cannot load /nonexistent/libzel-vanto-secure.so: "), std::string::npos)
      << run.err;
  // CPU 4 would hold "50" if the request had gone out by some other way.
  expect_nodes(sandbox, {});
}

// Every name of the export list that the stand-in lacks is named, in the
// list's order, and no other.
TEST(Library, EveryMissingNameOfTheExportListIsNamed) {
  const Sandbox sandbox;
  const ProgramRun run = sandbox.ctl({"--library", VANTO_PARTIAL_LIBRARY, "cpu-reset", "4"});
  EXPECT_EQ(run.exit_status, 1);
  std::string names;
  // The expected names come from the same list that the build supplies, split at the bars, so a
  // new export needs no change here unless the partial library gets it too.
  for (const std::string& name : split(VANTO_EXPORT_NAMES, '|')) {
    // These three are the ones the partial library does have. If it gains or loses a symbol, this
    // condition has to follow, or the exact comparison below fails.
    if (name != "apply_value" && name != "get_tid" && name != "key_code") {
      names += (names.empty() ? "" : ", ") + name;
    }
  }
  // Compares the whole of standard error, which fixes the order and the separators of the names
  // and rules out a second message.
  EXPECT_EQ(run.err, std::string("vanto-ctl: ") + VANTO_PARTIAL_LIBRARY + " lacks symbols " +
                         names +
                         ": not a zel-vanto-secure library, or one too old for this vanto-ctl\n");
  // The partial library does offer apply_value, so a request could have been attempted; the
  // untouched nodes show that the symbols are checked first.
  expect_nodes(sandbox, {});
}

}  // namespace
}  // namespace vanto::testing
