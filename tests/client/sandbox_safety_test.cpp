// SPDX-License-Identifier: Apache-2.0
// `vanto-ctl sandbox init` against directories that are not what they seem:
// a DIR that is or becomes a symlink, one that fills between the command line
// and the step, a marker that is no file, and nodes that are links to files
// outside. Nothing outside DIR is ever written, and nothing is marked that
// holds files of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture/row_name.h"
#include "program_run.h"
#include "vanto_ctl_harness.h"
#include "vanto_support/node_table.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

namespace fs = std::filesystem;

const std::string marker = ".vanto-sandbox";
const std::string not_a_sandbox =
    " is not empty and is no sandbox (it has no .vanto-sandbox file): name a new or empty "
    "directory";
const std::string a_symlink =
    " is a symlink, which sandbox init never follows: name the directory itself";

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A directory of someone else's that holds a file at a node's own path, as a
// swapped-in symlink would lead sandbox init into.
void fill_as_a_victim(const fs::path& dir) {
  const fs::path node = dir.string() + own_path(Node::cpu4);
  fs::create_directories(node.parent_path());
  write_text(node, "keep me\n");
  write_text(dir / "notes", "mine\n");
}

std::size_t link_count(const fs::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_nlink) : 0U;
}

// ---- Refused on the command line ----------------------------------------

struct CommandLineRefusalRow {
  const char* name;
  // Makes what stands at DIR inside a fresh directory and gives DIR.
  std::function<std::string(const fs::path& base)> make_dir;
  std::string said;  // what follows DIR in the message
};

class SandboxInitRefusesOnTheCommandLine : public ::testing::TestWithParam<CommandLineRefusalRow> {
};

TEST_P(SandboxInitRefusesOnTheCommandLine, ExitsWithTwoAndChangesNothing) {
  const CommandLineRefusalRow& row = GetParam();
  const TempDir base;
  const std::string dir = row.make_dir(base.path());
  const auto before = tree(base.path());

  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "init", "--reset", dir});

  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vanto-ctl: " + dir + row.said + " (see vanto-ctl sandbox init --help)\n");
  EXPECT_EQ(tree(base.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, SandboxInitRefusesOnTheCommandLine,
    ::testing::Values(
        // A marker of the right name that is no regular file marks nothing.
        CommandLineRefusalRow{.name = "marker_is_a_directory",
                              .make_dir =
                                  [](const fs::path& base) {
                                    fs::create_directories(base / "dir" / marker);
                                    return (base / "dir").string();
                                  },
                              .said = not_a_sandbox},
        CommandLineRefusalRow{.name = "marker_is_a_symlink_to_a_marker",
                              .make_dir =
                                  [](const fs::path& base) {
                                    fs::create_directory(base / "sandbox");
                                    write_text(base / "sandbox" / marker, "marker\n");
                                    fs::create_directory(base / "dir");
                                    fs::create_symlink(base / "sandbox" / marker,
                                                       base / "dir" / marker);
                                    return (base / "dir").string();
                                  },
                              .said = not_a_sandbox},
        CommandLineRefusalRow{.name = "symlink_to_an_empty_directory",
                              .make_dir =
                                  [](const fs::path& base) {
                                    fs::create_directory(base / "empty");
                                    fs::create_directory_symlink(base / "empty", base / "dir");
                                    return (base / "dir").string();
                                  },
                              .said = a_symlink},
        CommandLineRefusalRow{.name = "symlink_to_a_sandbox",
                              .make_dir =
                                  [](const fs::path& base) {
                                    fs::create_directory(base / "sandbox");
                                    write_text(base / "sandbox" / marker, "marker\n");
                                    fs::create_directory_symlink(base / "sandbox", base / "dir");
                                    return (base / "dir").string();
                                  },
                              .said = a_symlink},
        CommandLineRefusalRow{.name = "symlink_named_with_a_trailing_slash",
                              .make_dir =
                                  [](const fs::path& base) {
                                    fs::create_directory(base / "empty");
                                    fs::create_directory_symlink(base / "empty", base / "dir");
                                    return (base / "dir").string() + "/";
                                  },
                              .said = a_symlink}),
    RowName());

// ---- Refused when the step runs -------------------------------------------

// A run of `vanto-ctl --library PAUSING sandbox init DIR` that waits, after
// the command line was read and before the sandbox step, until the test lets
// it go: the stand-in library that it loads first opens a FIFO at load.
class PausedRun {
 public:
  PausedRun(fs::path fifo, const std::vector<std::string>& init_args) : fifo_(std::move(fifo)) {
    if (mkfifo(fifo_.c_str(), 0644) != 0) {
      throw std::runtime_error("mkfifo failed");
    }
    std::vector<std::string> args{"--library", VANTO_PAUSING_LIBRARY, "sandbox", "init"};
    args.insert(args.end(), init_args.begin(), init_args.end());
    // Read by the library the child loads; no other thread reads it meanwhile.
    setenv("VANTO_PAUSE_FIFO", fifo_.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    runner_ = std::thread([this, args] {
      run_ = run_program(vanto_ctl, args);
      finished_ = true;
    });
  }
  ~PausedRun() {
    if (writer_ >= 0) {
      close(writer_);
    }
    if (runner_.joinable()) {
      runner_.join();
    }
  }
  PausedRun(const PausedRun&) = delete;
  PausedRun& operator=(const PausedRun&) = delete;
  PausedRun(PausedRun&&) = delete;
  PausedRun& operator=(PausedRun&&) = delete;

  // Waits until the run holds the FIFO open at its load; false when it ended
  // first.
  bool wait_for_pause() {
    while (!finished_) {
      writer_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer_ >= 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Lets the load go on and waits for the run to end.
  ProgramRun finish() {
    if (writer_ >= 0) {
      (void)write(writer_, "go", 2);
      close(writer_);
      writer_ = -1;
    }
    runner_.join();
    unsetenv("VANTO_PAUSE_FIFO");  // NOLINT(concurrency-mt-unsafe)
    return run_;
  }

 private:
  fs::path fifo_;
  std::thread runner_;
  std::atomic<bool> finished_{false};
  ProgramRun run_;
  int writer_ = -1;
};

struct RunTimeRefusalRow {
  const char* name;
  // What stands at DIR when the command line is read, and what the test makes
  // of it while the run waits; victim is someone else's directory.
  std::function<void(const fs::path& dir, const fs::path& victim)> before{};
  std::function<void(const fs::path& dir, const fs::path& victim)> swap{};
  bool reset = false;
  std::string said{};  // the message, with DIR where the directory's name goes
};

std::string with_dir(std::string text, const std::string& dir) {
  return text.replace(text.find("DIR"), 3, dir);
}

class SandboxInitRefusesAtTheStep : public ::testing::TestWithParam<RunTimeRefusalRow> {};

// The step is refused with exit status 1 and touches neither the victim nor
// what DIR holds.
TEST_P(SandboxInitRefusesAtTheStep, WhatDirBecameAfterTheCommandLine) {
  const RunTimeRefusalRow& row = GetParam();
  const TempDir base;
  const fs::path dir = base.path() / "dir";
  const fs::path victim = base.path() / "victim";
  fs::create_directory(victim);
  fill_as_a_victim(victim);
  if (row.before) {
    row.before(dir, victim);
  }
  const TempDir pause;
  std::vector<std::string> init_args;
  if (row.reset) {
    init_args.emplace_back("--reset");
  }
  init_args.push_back(dir.string());

  PausedRun paused(pause.path() / "fifo", init_args);
  ASSERT_TRUE(paused.wait_for_pause());
  row.swap(dir, victim);
  const auto victim_before = tree(victim);
  const auto dir_before = fs::is_symlink(dir) || !fs::is_directory(dir)
                              ? std::map<std::string, std::string>{}
                              : tree(dir);
  const ProgramRun run = paused.finish();

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vanto-ctl: " + with_dir(row.said, dir.string()) + "\n");
  EXPECT_EQ(tree(victim), victim_before);
  if (!fs::is_symlink(dir) && fs::is_directory(dir)) {
    EXPECT_EQ(tree(dir), dir_before);
  }
}

void make_sandbox(const fs::path& dir, const fs::path& /*victim*/) {
  const ProgramRun init = run_program(vanto_ctl, {"sandbox", "init", dir.string()});
  if (init.exit_status != 0) {
    throw std::runtime_error("sandbox init failed: " + init.err);
  }
}

void make_empty(const fs::path& dir, const fs::path& /*victim*/) { fs::create_directory(dir); }

// DIR, whatever it is, becomes a symlink to the victim.
void point_at_victim(const fs::path& dir, const fs::path& victim) {
  if (fs::exists(fs::symlink_status(dir))) {
    fs::rename(dir, dir.string() + ".before");
  }
  fs::create_directory_symlink(victim, dir);
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SandboxInitRefusesAtTheStep,
    ::testing::Values(RunTimeRefusalRow{.name = "new_dir_becomes_a_symlink",
                                        .swap = point_at_victim,
                                        .said = "DIR" + a_symlink},
                      RunTimeRefusalRow{.name = "empty_dir_becomes_a_symlink",
                                        .before = make_empty,
                                        .swap = point_at_victim,
                                        .said = "DIR" + a_symlink},
                      // A marked victim: were it followed, --reset would truncate its files.
                      RunTimeRefusalRow{.name = "sandbox_becomes_a_symlink_to_a_marked_directory",
                                        .before = make_sandbox,
                                        .swap =
                                            [](const fs::path& dir, const fs::path& victim) {
                                              write_text(victim / marker, "marker\n");
                                              point_at_victim(dir, victim);
                                            },
                                        .reset = true,
                                        .said = "DIR" + a_symlink},
                      RunTimeRefusalRow{.name = "empty_dir_fills",
                                        .before = make_empty,
                                        .swap =
                                            [](const fs::path& dir, const fs::path& /*victim*/) {
                                              write_text(dir / "notes", "mine\n");
                                            },
                                        .said = "DIR" + not_a_sandbox},
                      RunTimeRefusalRow{
                          .name = "new_dir_becomes_a_file",
                          .swap = [](const fs::path& dir,
                                     const fs::path& /*victim*/) { write_text(dir, "mine\n"); },
                          .said = "cannot open DIR: Not a directory"}),
    RowName());

// A run finds DIR holding what an earlier one made there, and refuses it
// before it makes anything.
TEST(SandboxInitRefusesOnTheCommandLine, ADirThatAnEarlierRunFilled) {
  const TempDir base;
  const std::string dir = (base.path() / "dir").string();

  const ProgramRun first = run_program(vanto_ctl, {"sandbox", "init", dir + "/a"});
  const ProgramRun run = run_program(vanto_ctl, {"sandbox", "init", dir});

  EXPECT_EQ(first.out, "sandbox " + dir + "/a: 12 nodes created\n");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err,
            "vanto-ctl: " + dir + not_a_sandbox + " (see vanto-ctl sandbox init --help)\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/" + marker)));
  EXPECT_TRUE(fs::is_regular_file(dir + "/a/" + marker));
}

// ---- --reset --------------------------------------------------------------

// What stands at CPU 4's node before `sandbox init`.
enum class Stand { text, hard_link, symlink, fifo };

struct ResetRow {
  const char* name;
  Stand stand;
  std::string text{};  // text: the node's bytes
  bool reset = true;
  std::optional<std::string> after;  // the node's bytes afterwards
  std::size_t outside_links;         // the outside file's link count afterwards
  std::string said;                  // the report after "sandbox DIR: "
};

class SandboxInitReset : public ::testing::TestWithParam<ResetRow> {};

// The outside file holds "outside\n" before and after, whatever stood at the
// node: it is never written through a link.
TEST_P(SandboxInitReset, PutsTheNodeBackAndNeverWritesOutside) {
  const ResetRow& row = GetParam();
  const Sandbox sandbox;
  const TempDir outside;
  const fs::path target = outside.path() / "target";
  write_text(target, "outside\n");
  const fs::path node = sandbox.path(Node::cpu4);
  fs::remove(node);
  switch (row.stand) {
    case Stand::text:
      write_text(node, row.text);
      break;
    case Stand::hard_link:
      fs::create_hard_link(target, node);
      break;
    case Stand::symlink:
      fs::create_symlink(target, node);
      break;
    case Stand::fifo:
      ASSERT_EQ(mkfifo(node.c_str(), 0644), 0);
      break;
  }
  std::vector<std::string> args{"sandbox", "init"};
  if (row.reset) {
    args.emplace_back("--reset");
  }
  args.push_back(sandbox.dir());

  const ProgramRun run = run_program(vanto_ctl, args);

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "sandbox " + sandbox.dir() + ": " + row.said + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(sandbox.read(Node::cpu4), row.after);
  EXPECT_EQ(tree(outside.path()),
            (std::map<std::string, std::string>{{"target", "file outside\n"}}));
  EXPECT_EQ(link_count(target), row.outside_links);
  if (row.reset) {
    EXPECT_EQ(link_count(node), 1U);
  }
}

const std::string all_reset = "12 nodes reset to their starting texts";

INSTANTIATE_TEST_SUITE_P(Nodes, SandboxInitReset,
                         ::testing::Values(
                             // A shorter starting text must not leave the tail of a longer one.
                             ResetRow{.name = "longer_text",
                                      .stand = Stand::text,
                                      .text = "1024\n",
                                      .after = "0\n",
                                      .outside_links = 1,
                                      .said = all_reset},
                             ResetRow{.name = "hard_link_to_a_file_outside",
                                      .stand = Stand::hard_link,
                                      .after = "0\n",
                                      .outside_links = 1,
                                      .said = all_reset},
                             ResetRow{.name = "symlink_to_a_file_outside",
                                      .stand = Stand::symlink,
                                      .after = "0\n",
                                      .outside_links = 1,
                                      .said = all_reset},
                             ResetRow{.name = "fifo",
                                      .stand = Stand::fifo,
                                      .after = "0\n",
                                      .outside_links = 1,
                                      .said = all_reset},
                             ResetRow{
                                 .name = "hard_link_kept_without_reset",
                                 .stand = Stand::hard_link,
                                 .reset = false,
                                 .after = "outside\n",
                                 .outside_links = 2,
                                 .said = "12 nodes kept as they were (--reset starts them over)"}),
                         RowName());

}  // namespace
}  // namespace vanto::testing
