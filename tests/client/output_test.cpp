// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's standard output and standard error handed over as non-blocking
// pipes whose reader is slow: every byte arrives as it would in a file, every
// request still goes out, and the descriptors stay non-blocking.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixture/row_name.h"
#include "program_run.h"
#include "vanto_ctl_harness.h"
#include "vanto_support/node_table.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// A pipe whose write end is non-blocking and whose reader, a thread of its
// own, reads nothing until the pipe is all but full, so that the writer finds
// it so; then it reads everything up to the end.
class SlowPipe {
 public:
  SlowPipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2 failed");
    }
    const int flags = fcntl(fds_[1], F_GETFL);
    if (flags < 0 || fcntl(fds_[1], F_SETFL, flags | O_NONBLOCK) != 0) {
      throw std::runtime_error("cannot make the pipe non-blocking");
    }
    const int capacity = fcntl(fds_[0], F_GETPIPE_SZ);
    // A write that does not fit whole fails while up to PIPE_BUF bytes are free.
    full_ = capacity > PIPE_BUF ? capacity - PIPE_BUF : 1;
    reader_ = std::thread([this] { read_all(); });
  }
  ~SlowPipe() {
    if (reader_.joinable()) {
      (void)finish();
    }
    close(fds_[0]);
  }
  SlowPipe(const SlowPipe&) = delete;
  SlowPipe& operator=(const SlowPipe&) = delete;
  SlowPipe(SlowPipe&&) = delete;
  SlowPipe& operator=(SlowPipe&&) = delete;

  [[nodiscard]] int write_end() const { return fds_[1]; }

  [[nodiscard]] bool write_end_is_non_blocking() const {
    return (fcntl(fds_[1], F_GETFL) & O_NONBLOCK) != 0;
  }

  // After the writer ended: everything it wrote.
  std::string finish() {
    writer_done_ = true;
    close(fds_[1]);
    reader_.join();
    return bytes_;
  }

 private:
  void read_all() {
    // Full, or as full as the writer's pieces let it be: a piece that does
    // not fit in the pipe's last pages leaves it short of full, and the
    // writer waiting.
    int queued = 0;
    int before = -1;
    int unchanged = 0;
    constexpr int waited_out = 50;  // milliseconds without a byte more
    while (!writer_done_ && (ioctl(fds_[0], FIONREAD, &queued) != 0 || queued < full_) &&
           unchanged < waited_out) {
      unchanged = queued > 0 && queued == before ? unchanged + 1 : 0;
      before = queued;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(fds_[0], buffer, sizeof buffer)) != 0) {
      if (count > 0) {
        bytes_.append(buffer, static_cast<std::size_t>(count));
      } else if (errno != EINTR) {
        break;
      }
    }
  }

  int fds_[2] = {-1, -1};
  int full_ = 1;
  std::atomic<bool> writer_done_{false};
  std::thread reader_;
  std::string bytes_;
};

struct SlowOutputRow {
  const char* name;
  bool slow_out;                  // standard output goes to a slow pipe
  bool slow_err;                  // standard error goes to a slow pipe
  std::vector<std::string> args;  // after --root SANDBOX
  int exit_status;
};

class SlowOutput : public ::testing::TestWithParam<SlowOutputRow> {};

// Every node but the GPU's, which the library captures, holds 4096 bytes of
// \x01, which --show prints as 16 KiB a line; CPU 4's is the one that the
// row's last request resets.
void fill_nodes(const Sandbox& sandbox) {
  for (std::size_t i = 0; i < node_count; ++i) {
    if (static_cast<Node>(i) != Node::gpu_boost) {
      sandbox.put(static_cast<Node>(i), std::string(4096, '\x01'));
    }
  }
}

// The run through slow non-blocking pipes gives what the same run gives into
// files, byte for byte, and its last request reaches its node.
TEST_P(SlowOutput, GivesEveryByteAndSendsEveryRequest) {
  const SlowOutputRow& row = GetParam();
  const Sandbox sandbox;
  std::vector<std::string> args{"--root", sandbox.dir()};
  args.insert(args.end(), row.args.begin(), row.args.end());

  fill_nodes(sandbox);
  const ProgramRun into_files = run_program(vanto_ctl, args);
  ASSERT_EQ(into_files.exit_status, row.exit_status) << into_files.err;
  // More than a pipe holds.
  if (row.slow_out) {
    ASSERT_GT(into_files.out.size(), 65536U);
  }
  if (row.slow_err) {
    ASSERT_GT(into_files.err.size(), 65536U);
  }

  fill_nodes(sandbox);
  std::optional<SlowPipe> out;
  std::optional<SlowPipe> err;
  OutputDescriptors descriptors;
  if (row.slow_out) {
    descriptors.out = out.emplace().write_end();
  }
  if (row.slow_err) {
    descriptors.err = err.emplace().write_end();
  }
  ProgramRun run = run_program_onto(vanto_ctl, args, descriptors);
  if (out) {
    EXPECT_TRUE(out->write_end_is_non_blocking());
    run.out = out->finish();
  }
  if (err) {
    EXPECT_TRUE(err->write_end_is_non_blocking());
    run.err = err->finish();
  }

  EXPECT_EQ(run.exit_status, row.exit_status) << run.err.substr(run.err.size() - 200);
  EXPECT_EQ(run.out.size(), into_files.out.size());
  EXPECT_TRUE(run.out == into_files.out);
  EXPECT_EQ(run.err.size(), into_files.err.size());
  EXPECT_TRUE(run.err == into_files.err);
  EXPECT_EQ(sandbox.read(Node::cpu4), "0" + std::string(4095, '\x01'));
}

// A batch of count copies of request.
std::vector<std::string> batch_of(std::size_t count, const std::string& request) {
  std::vector<std::string> batch(count, request);
  return batch;
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::vector<SlowOutputRow> slow_output_rows() {
  // About 100 bytes of standard error each: "... = -1: refused: payload 0";
  // on the GPU node, whose --show line is short.
  const std::vector<std::string> refused = batch_of(1000, "raw 0 0 148");
  // 16 KiB of standard output each with --show: CPU 4's node, shown.
  const std::vector<std::string> shown = batch_of(6, "cpu-reset 4");
  return {
      {.name = "standard_output",
       .slow_out = true,
       .slow_err = false,
       .args = joined({"--show", "batch"}, shown),
       .exit_status = 0},
      {.name = "standard_error",
       .slow_out = false,
       .slow_err = true,
       .args = joined(joined({"batch"}, refused), {"cpu-reset 4"}),
       .exit_status = 1},
      {.name = "both",
       .slow_out = true,
       .slow_err = true,
       .args = joined(joined({"--show", "batch"}, refused), shown),
       .exit_status = 1},
  };
}

INSTANTIATE_TEST_SUITE_P(NonBlockingPipes, SlowOutput, ::testing::ValuesIn(slow_output_rows()),
                         RowName());

}  // namespace
}  // namespace vanto::testing
