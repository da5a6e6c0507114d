// SPDX-License-Identifier: Apache-2.0
// No call waits for another: a child forked while a thread of its parent is
// inside the capture captures on its own, a signal handler that sends a request
// while its thread is inside the capture returns, a thread that sees the
// capture done sees its value, and requests race client stores into the path
// variables without a data race.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fixture/blocked_capture.h"
#include "fixture/capture.h"
#include "fixture/open_counter.h"
#include "fixture/requests.h"
#include "fixture/store_watchpoint.h"
#include "vanto_support/child_process.h"
#include "vanto_support/fake_clock.h"
#include "vanto_support/file_content.h"
#include "vanto_support/instrumentation.h"
#include "vanto_support/node_directory.h"
#include "vanto_support/stderr_capture.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// What the forked child found, sent to the parent through a pipe (its exit
// status is a memory checker's to set).
enum class ChildFound : char {
  captured = 'c',
  restore_failed = 'r',
  still_pending = 'p',
  wrong_value = 'v',
};

TEST(CaptureClaim, ChildForkedDuringTheParentsCaptureCapturesOnItsOwn) {
  const Deadline deadline;
  FakeClock clock(now_seconds, now_microseconds);
  NodeDirectory nodes;
  // The child reads a file of its own, whose restore shows in the file.
  const std::string child_gpu = nodes.path(Node::gpu_boost);
  nodes.put(Node::gpu_boost, "061\n");
  std::array<int, 2> report{-1, -1};
  ASSERT_EQ(pipe2(report.data(), O_CLOEXEC), 0);

  // The parent's capture blocks in the open of a FIFO that has no writer yet.
  BlockedCapture capturer(nodes);
  ASSERT_TRUE(capturer.started()) << "the capture never opened the GPU node";

  const pid_t child = fork();
  if (child == 0) {
    (void)alarm(deadline_seconds);
    __atomic_store_n(&gpu_boost_path, child_gpu.c_str(), __ATOMIC_RELAXED);
    ChildFound found = ChildFound::captured;
    if (apply_value(-1, 0, code::gpu_boost, false) != 2) {
      found = ChildFound::restore_failed;
    } else if (__atomic_load_n(&is_apply_first_time, __ATOMIC_ACQUIRE)) {
      found = ChildFound::still_pending;
    } else if (__atomic_load_n(&saved_val, __ATOMIC_RELAXED) != 61) {
      found = ChildFound::wrong_value;
    }
    // A lost report shows in the parent as a missing one.
    _exit(::write(report[1], &found, 1) == 1 ? 0 : 1);
  }
  ::close(report[1]);
  ASSERT_GT(child, 0);
  const std::optional<int> status = wait_for_child(child);
  char found = 0;
  const ssize_t reported = ::read(report[0], &found, 1);
  ::close(report[0]);

  // The parent's own capture completes once the FIFO has a writer.
  ASSERT_TRUE(capturer.finish("73\n"));
  ASSERT_TRUE(status) << "the child's request never returned";
  ASSERT_EQ(reported, 1) << "the child ended without a report";
  EXPECT_EQ(found, static_cast<char>(ChildFound::captured));
  EXPECT_EQ(nodes.read(Node::gpu_boost), "611\n") << "the child's restore of 61";
  EXPECT_EQ(capturer.result(), -1);
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(saved_val, 73) << "the parent keeps its own capture";
}

std::atomic<std::int32_t> handler_restore{0};
std::atomic<std::int32_t> handler_reset{0};
std::atomic<bool> handled{false};

extern "C" void send_requests_from_handler(int /*signal*/) {
  handler_restore.store(apply_value(-1, 0, code::gpu_boost, false), std::memory_order_relaxed);
  handler_reset.store(apply_value(-1, 3, code::cpu_boost, false), std::memory_order_relaxed);
  handled.store(true, std::memory_order_release);
}

TEST(CaptureClaim, SignalHandlerOnTheCapturingThreadReturns) {
  const Deadline deadline;
  FakeClock clock(now_seconds, now_microseconds);
  NodeDirectory nodes("73\n");
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = send_requests_from_handler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  handled.store(false);

  // The signal arrives inside the capture, as it opens the GPU node.
  raise_on_next_open(nodes.path(Node::gpu_boost), SIGUSR1);
  StderrCapture log;
  const std::int32_t result = apply_value(-1, 0, code::gpu_boost, false);
  const std::string logged = log.finish();
  ASSERT_EQ(sigaction(SIGUSR1, &previous, nullptr), 0);

  ASSERT_TRUE(handled.load(std::memory_order_acquire));
  // The handler's requests went on as if the capture were pending, without an
  // attempt or a log line of their own: nothing to restore yet, the reset done.
  EXPECT_EQ(handler_restore.load(), -1);
  EXPECT_EQ(handler_reset.load(), 1);
  EXPECT_EQ(nodes.read(Node::cpu3), "0");
  EXPECT_EQ(logged, "");
  // The interrupted call captured and restored.
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(saved_val, 73);
  EXPECT_EQ(nodes.read(Node::gpu_boost), "73\n");
}

// A client re-arms the capture while another thread waits for it to be done and
// then reads saved_val: that thread must see the value of the capture it saw
// complete, never the one before.
TEST(CaptureOrder, AThreadThatSeesTheCaptureDoneSeesItsValue) {
  const Deadline deadline;
  constexpr int rounds = 10'000;
  NodeDirectory nodes("1111\n");
  const std::string other_gpu = (nodes.dir() / "gpu-other").string();
  write_file(other_gpu, "2222\n");
  const std::string& gpu = nodes.path(Node::gpu_boost);
  const auto expected = [](int round) { return round % 2 == 0 ? 1111 : 2222; };

  std::atomic<int> armed{-1};
  std::atomic<int> checked{-1};
  std::atomic<int> stale_reads{0};
  std::thread watcher([&] {
    for (int round = 0; round < rounds; ++round) {
      while (armed.load(std::memory_order_acquire) != round) {
        std::this_thread::yield();
      }
      // Spinning keeps the two variables in this thread's cache, where a
      // store made out of order would show; a yield now and then lets a
      // single-CPU or serialising run (valgrind) go on.
      for (int spins = 1; __atomic_load_n(&is_apply_first_time, __ATOMIC_ACQUIRE); ++spins) {
        if (spins % 1024 == 0) {
          std::this_thread::yield();
        }
      }
      if (__atomic_load_n(&saved_val, __ATOMIC_RELAXED) != expected(round)) {
        stale_reads.fetch_add(1, std::memory_order_relaxed);
      }
      checked.store(round, std::memory_order_release);
    }
  });
  for (int round = 0; round < rounds; ++round) {
    rearm_capture(round % 2 == 0 ? gpu.c_str() : other_gpu.c_str());
    armed.store(round, std::memory_order_release);
    (void)apply_value(-1, 0, code::no_node, false);
    while (checked.load(std::memory_order_acquire) != round) {
      std::this_thread::yield();
    }
  }
  watcher.join();
  EXPECT_EQ(stale_reads.load(), 0) << "of " << rounds << " captures";
}

// The same seen by the capturing thread itself, right after the store that
// marks the capture done: a hardware watchpoint on is_apply_first_time stops
// the thread after every store to it, and the handler sees memory exactly as
// that store left it. Where the kernel offers no watchpoint (a container's
// seccomp profile, an emulator), the test is skipped.
std::atomic<std::int32_t> expected_saved{0};
std::atomic<int> done_stores_seen{0};
std::atomic<int> done_before_value{0};

extern "C" void check_capture_on_store(int /*signal*/, siginfo_t* info, void* /*context*/) {
  if (info->si_code != trap_perf) {
    return;
  }
  if (!__atomic_load_n(&is_apply_first_time, __ATOMIC_RELAXED)) {
    done_stores_seen.fetch_add(1, std::memory_order_relaxed);
    if (__atomic_load_n(&saved_val, __ATOMIC_RELAXED) != expected_saved.load()) {
      done_before_value.fetch_add(1, std::memory_order_relaxed);
    }
  }
}

TEST(CaptureOrder, TheCapturingThreadSeesTheValueStoredBeforeTheCaptureIsMarkedDone) {
  // ThreadSanitizer performs the library's atomic stores in its own runtime and
  // takes the watchpoint's SIGTRAP there, where its signal handling deadlocks.
  if (under_thread_sanitizer) {
    GTEST_SKIP() << "the watchpoint's signal would arrive inside ThreadSanitizer's runtime";
  }
  if (under_valgrind()) {
    GTEST_SKIP() << "valgrind runs the store again after the watchpoint's signal, for ever";
  }
  const Deadline deadline;
  NodeDirectory nodes("1111\n");
  const std::string other_gpu = (nodes.dir() / "gpu-other").string();
  write_file(other_gpu, "2222\n");
  const std::string& gpu = nodes.path(Node::gpu_boost);

  struct sigaction action {};
  struct sigaction previous {};
  action.sa_sigaction = check_capture_on_store;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGTRAP, &action, &previous), 0);
  const int watchpoint = watch_stores_to(&is_apply_first_time);
  if (watchpoint < 0) {
    (void)sigaction(SIGTRAP, &previous, nullptr);
    GTEST_SKIP() << "no hardware watchpoint here: " << std::system_category().message(errno);
  }
  if (!watched_store_completes()) {
    ::close(watchpoint);
    (void)sigaction(SIGTRAP, &previous, nullptr);
    GTEST_SKIP() << "a store under a perf sigtrap watchpoint never completes on this kernel "
                    "(it traps again on each return from the handler)";
  }
  done_stores_seen.store(0);
  done_before_value.store(0);

  constexpr int rounds = 100;
  for (int round = 0; round < rounds; ++round) {
    expected_saved.store(round % 2 == 0 ? 1111 : 2222);
    rearm_capture(round % 2 == 0 ? gpu.c_str() : other_gpu.c_str());
    (void)apply_value(-1, 0, code::no_node, false);
  }
  ::close(watchpoint);
  ASSERT_EQ(sigaction(SIGTRAP, &previous, nullptr), 0);

  EXPECT_EQ(done_stores_seen.load(), rounds) << "one store marks each capture done";
  EXPECT_EQ(done_before_value.load(), 0) << "captures marked done before saved_val was stored";
}

// One thread points three nodes back and forth between two files with atomic
// stores while others send requests to them: every request writes one of the
// two files whole.
TEST(PathRedirect, RequestsRacingARedirectWriteOneOfTheTwoFiles) {
  const Deadline deadline;
  FakeClock clock(now_seconds, now_microseconds);
  NodeDirectory nodes;
  ASSERT_TRUE(capture_gpu_node());
  nodes.clear_all();
  const std::vector<Node> redirected = {Node::cpu4, Node::gpu_boost, Node::low_latency_boost};
  std::vector<std::string> own;
  std::vector<std::string> other;
  for (const Node node : redirected) {
    own.push_back(nodes.path(node));
    other.push_back((nodes.dir() / (std::string(node_name(node)) + "-other")).string());
    write_file(other.back(), "");
  }

  constexpr int senders = 3;
  constexpr int requests = 2'000;
  std::atomic<bool> sending{true};
  std::atomic<int> wrong_results{0};
  std::thread redirector([&] {
    for (int i = 0; sending.load(std::memory_order_relaxed); ++i) {
      for (std::size_t n = 0; n < redirected.size(); ++n) {
        const char* const target = (i % 2 == 0 ? other : own).at(n).c_str();
        __atomic_store_n(&path_variable(redirected.at(n)), target, __ATOMIC_RELAXED);
      }
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  threads.reserve(senders);
  for (int t = 0; t < senders; ++t) {
    threads.emplace_back([t, &wrong_results] {
      for (int i = 0; i < requests; ++i) {
        const bool right = apply_value(fresh(50 + t), 4, code::cpu_boost, false) == 2 &&
                           apply_value(fresh(80 + t), 0, code::gpu_boost, false) == 2 &&
                           apply_value(fresh(1000 + t), 0, code::low_latency_boost, false) == 6;
        wrong_results.fetch_add(right ? 0 : 1, std::memory_order_relaxed);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  sending.store(false);
  redirector.join();

  EXPECT_EQ(wrong_results.load(), 0);
  for (std::size_t n = 0; n < redirected.size(); ++n) {
    std::set<std::string> texts = {""};
    for (int t = 0; t < senders; ++t) {
      texts.insert(n == 0   ? std::to_string(50 + t)
                   : n == 1 ? std::to_string(80 + t)
                            : std::to_string(1000 + t) + " 1");
    }
    for (const std::string& path : {own.at(n), other.at(n)}) {
      EXPECT_EQ(texts.count(read_file(path)), 1U) << path << ": \"" << read_file(path) << "\"";
    }
  }
}

// Whether this kernel wipes a MADV_WIPEONFORK page in a fork child: the
// ground truth of the claim page, asked of fork itself, not of madvise's
// answer (an emulator may take the advice and do nothing).
bool kernel_wipes_on_fork() {
  const long page_size = sysconf(_SC_PAGESIZE);
  void* const page = mmap(nullptr, static_cast<std::size_t>(page_size), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    return false;
  }
  auto* const byte = static_cast<volatile char*>(page);
  *byte = 1;
  bool wiped = false;
  if (madvise(page, static_cast<std::size_t>(page_size), MADV_WIPEONFORK) == 0) {
    const pid_t child = fork();
    if (child == 0) {
      _exit(*byte == 0 ? 0 : 1);
    }
    wiped = child > 0 && wait_for_child(child) == 0;
  }
  (void)munmap(page, static_cast<std::size_t>(page_size));
  return wiped;
}

// The mappings of this process that the kernel wipes on fork: "wf" among
// their VmFlags in /proc/self/smaps.
int wiped_on_fork_mappings() {
  std::ifstream smaps("/proc/self/smaps");
  int count = 0;
  for (std::string line; std::getline(smaps, line);) {
    if (line.starts_with("VmFlags:") && (line + " ").find(" wf ") != std::string::npos) {
      ++count;
    }
  }
  return count;
}

// The capture's claim lives in a page wiped on fork wherever the kernel
// really wipes one, and in the pid claim elsewhere; the test's output says
// which this kernel gave.
TEST(CaptureClaim, TakesTheClaimPageWhereTheKernelWipesItOnFork) {
  const Deadline deadline;
  FakeClock clock(now_seconds, now_microseconds);
  NodeDirectory nodes;
  nodes.put(Node::gpu_boost, "60\n");
  const bool wipes = kernel_wipes_on_fork();
  rearm_capture(nodes.path(Node::gpu_boost).c_str());
  ASSERT_TRUE(capture_gpu_node(60));
  // The claim is chosen once per load, so an earlier capture in this process
  // may have mapped the page.
  const int pages = wiped_on_fork_mappings();
  std::printf("note: the capture took %s\n", pages > 0 ? "the claim page (wiped on fork)"
                                                       : "the pid claim (no page wiped on fork)");
  EXPECT_EQ(pages, wipes ? 1 : 0)
      << (wipes ? "this kernel wipes on fork, yet the capture took no claim page"
                : "this kernel does not wipe on fork, yet the capture mapped a page marked so");
}

}  // namespace
}  // namespace vanto::testing
