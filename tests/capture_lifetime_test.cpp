// SPDX-License-Identifier: Apache-2.0
// A claim on the capture is live only if it was made in this process's own
// lifetime, or in a process that shares its memory. A descendant that fork
// copied a claim into captures on its own, even where its pid is the pid of
// the process that made the claim: pid 1 of a new pid namespace, as its
// parent was, or a pid freed by the claimer's death and given again. A vfork
// or CLONE_VM child, which shares the memory of a parent in mid-capture, finds
// the claim live and leaves it alone; one that dies inside the capture, as a
// thread cancelled there does, leaves a claim that the next request takes over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fixture/blocked_capture.h"
#include "fixture/node_test.h"
#include "fixture/open_counter.h"
#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "vanto_support/child_process.h"
#include "vanto_support/file_content.h"
#include "vanto_support/instrumentation.h"
#include "vanto_support/node_directory.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Whether a fork child sees zeros in a page marked MADV_WIPEONFORK. The kernel
// must know the advice (4.14 on) and honour it: qemu-user 7.2 accepts it and
// does nothing. Where it does not, the library keeps a claim of the claimer's
// pid, which these cases defeat (a documented limit).
bool fork_wipes_marked_pages() {
  const auto length = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const page =
      mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    return false;
  }
  int* const word = static_cast<int*>(page);
  *word = 1;
  bool wiped = false;
  std::array<int, 2> seen{-1, -1};
  if (madvise(page, length, MADV_WIPEONFORK) == 0 && pipe2(seen.data(), O_CLOEXEC) == 0) {
    const pid_t child = fork();
    if (child == 0) {
      _exit(::write(seen[1], word, sizeof *word) == sizeof *word ? 0 : 1);
    }
    ::close(seen[1]);
    int value = -1;
    wiped = child > 0 && ::read(seen[0], &value, sizeof value) == sizeof value && value == 0;
    ::close(seen[0]);
    if (child > 0) {
      (void)waitpid(child, nullptr, 0);
    }
  }
  (void)munmap(page, length);
  return wiped;
}

constexpr const char* no_wipe_reason =
    "fork does not wipe a MADV_WIPEONFORK page here (a kernel before 4.14, or qemu-user): the "
    "library keeps the pid claim";

// The step of a descendant's setup that failed.
enum class Step : std::uint8_t { none, capture_blocked, unshare, clone3, freed_pid };

// What a descendant found, sent whole through a pipe (its exit status is a
// memory checker's to set).
struct Found {
  Step failed = Step::none;
  int error = 0;      // errno of the failed step
  pid_t claimer = 0;  // the claimer's pid, as the claimer saw it
  pid_t self = 0;     // the descendant's pid, as it sees it
  std::array<std::int32_t, 3> restores{};
  bool pending_after = true;
  std::int32_t saved = 0;
};

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_.data(), O_CLOEXEC) != 0) {
      throw std::system_error(errno, std::system_category(), "pipe2");
    }
  }
  ~Pipe() {
    close_write_end();
    ::close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  Pipe(Pipe&&) = delete;
  Pipe& operator=(Pipe&&) = delete;

  [[nodiscard]] int read_end() const { return fds_[0]; }
  [[nodiscard]] int write_end() const { return fds_[1]; }
  void close_write_end() {
    if (fds_[1] >= 0) {
      ::close(fds_[1]);
      fds_[1] = -1;
    }
  }

 private:
  std::array<int, 2> fds_{-1, -1};
};

// In a descendant.
void send(const Pipe& report, const Found& found) {
  (void)::write(report.write_end(), &found, sizeof found);
}
void send_failure(const Pipe& report, Step step) {
  send(report, Found{.failed = step, .error = errno});
}

// In the test, once every descendant has ended: what one of them sent, or
// nothing.
std::optional<Found> receive(Pipe& report) {
  report.close_write_end();
  Found found;
  if (::read(report.read_end(), &found, sizeof found) != sizeof found) {
    return std::nullopt;
  }
  return found;
}

// Three restores in a descendant, against a GPU node file of its own.
Found restores_in_descendant(const std::string& own_gpu, pid_t claimer) {
  __atomic_store_n(&gpu_boost_path, own_gpu.c_str(), __ATOMIC_RELAXED);
  Found found;
  found.claimer = claimer;
  found.self = getpid();
  for (std::int32_t& result : found.restores) {
    result = apply_value(-1, 0, code::gpu_boost, false);
  }
  found.pending_after = __atomic_load_n(&is_apply_first_time, __ATOMIC_ACQUIRE);
  found.saved = __atomic_load_n(&saved_val, __ATOMIC_RELAXED);
  return found;
}

// The descendant captured its node's 61 and wrote it back each time.
void expect_captured_on_its_own(const Found& found, const NodeDirectory& nodes) {
  EXPECT_EQ(found.self, found.claimer) << "the descendant has the claimer's pid";
  EXPECT_EQ(found.restores, (std::array<std::int32_t, 3>{2, 2, 2}));
  EXPECT_FALSE(found.pending_after);
  EXPECT_EQ(found.saved, 61);
  EXPECT_EQ(nodes.read(Node::gpu_boost), "611\n") << R"("61" written over "061\n")";
}

class CaptureLifetime : public NodeTest<::testing::Test> {
 protected:
  void SetUp() override {
    if (!fork_wipes_marked_pages()) {
      GTEST_SKIP() << no_wipe_reason;
    }
    // The descendants' node: the node directory's own GPU file. The capture that
    // holds the claim reads a FIFO instead.
    nodes_.put(Node::gpu_boost, "061\n");
  }

  [[nodiscard]] const std::string& own_gpu() const { return own_gpu_; }
  [[nodiscard]] Pipe& report() { return report_; }

 private:
  Deadline deadline_;
  std::string own_gpu_ = nodes_.path(Node::gpu_boost);
  Pipe report_;
};

// A process that is pid 1 of its pid namespace, as a container's init is,
// forks into a new pid namespace while one of its threads is inside the
// capture: the child is pid 1 again.
TEST_F(CaptureLifetime, ChildInANewPidNamespaceWithItsParentsPidCapturesOnItsOwn) {
  const pid_t outer = fork_child([this] {
    if (unshare(CLONE_NEWPID) != 0) {
      send_failure(report(), Step::unshare);
      return;
    }
    const pid_t init = fork_child([this] {
      BlockedCapture capture(nodes_);
      if (!capture.started()) {
        send_failure(report(), Step::capture_blocked);
        return;
      }
      const pid_t claimer = getpid();
      if (unshare(CLONE_NEWPID) != 0) {
        send_failure(report(), Step::unshare);
        return;
      }
      const pid_t child = fork_child(
          [this, claimer] { send(report(), restores_in_descendant(own_gpu(), claimer)); });
      (void)wait_for_child(child);
      (void)capture.finish("73\n");
    });
    // An init ignores its own alarm; its parent's limit ends it.
    (void)wait_for_child(init);
  });
  ASSERT_GT(outer, 0);
  ASSERT_TRUE(wait_for_child(outer)) << "the descendants never ended";
  const std::optional<Found> found = receive(report());
  ASSERT_TRUE(found) << "no descendant reported";
  if (found->failed == Step::unshare && found->error == EPERM) {
    GTEST_SKIP() << "a new pid namespace needs CAP_SYS_ADMIN";
  }
  ASSERT_EQ(found->failed, Step::none) << std::system_category().message(found->error);
  EXPECT_EQ(found->claimer, 1);
  expect_captured_on_its_own(*found, nodes_);
}

// The claimer forks while its thread is inside the capture and dies; a
// descendant of its child is given its pid. clone3's set_tid gives it at once
// instead of after a wrap of every pid.
TEST_F(CaptureLifetime, DescendantGivenTheDeadClaimersPidCapturesOnItsOwn) {
  const pid_t reaper = fork_child([this] {
    // The claimer's orphaned child becomes this process's.
    (void)prctl(PR_SET_CHILD_SUBREAPER, 1);
    Pipe freed;
    const pid_t claimer = fork_child([this, &freed] {
      BlockedCapture capture(nodes_);
      if (!capture.started()) {
        send_failure(report(), Step::capture_blocked);
        return;
      }
      (void)fork_child([this, &freed] {
        pid_t claimer_pid = 0;
        if (::read(freed.read_end(), &claimer_pid, sizeof claimer_pid) != sizeof claimer_pid) {
          send_failure(report(), Step::freed_pid);
          return;
        }
        clone_args arguments{};
        arguments.exit_signal = SIGCHLD;
        arguments.set_tid = reinterpret_cast<std::uintptr_t>(&claimer_pid);  // NOLINT
        arguments.set_tid_size = 1;
        const long child = syscall(SYS_clone3, &arguments, sizeof arguments);
        if (child < 0) {
          send_failure(report(), Step::clone3);
          return;
        }
        if (child == 0) {
          const Deadline deadline;
          send(report(), restores_in_descendant(own_gpu(), claimer_pid));
          _exit(0);
        }
        (void)wait_for_child(static_cast<pid_t>(child));
      });
      (void)capture.finish("73\n");
    });
    // Reaped, the claimer's pid is free.
    if (!wait_for_child(claimer) ||
        ::write(freed.write_end(), &claimer, sizeof claimer) != sizeof claimer) {
      return;
    }
    while (wait(nullptr) > 0 || errno == EINTR) {
    }
  });
  ASSERT_GT(reaper, 0);
  ASSERT_TRUE(wait_for_child(reaper)) << "the descendants never ended";
  const std::optional<Found> found = receive(report());
  ASSERT_TRUE(found) << "no descendant reported";
  if (found->failed == Step::clone3 && found->error == ENOSYS) {
    GTEST_SKIP() << "clone3 returns ENOSYS here, as under qemu-user and valgrind";
  }
  if (found->failed == Step::clone3 && found->error == EPERM) {
    GTEST_SKIP() << "clone3's set_tid needs CAP_SYS_ADMIN or CAP_CHECKPOINT_RESTORE";
  }
  if (found->failed == Step::clone3 && found->error == EEXIST) {
    GTEST_SKIP() << "another process took the claimer's pid first";
  }
  ASSERT_EQ(found->failed, Step::none) << std::system_category().message(found->error);
  expect_captured_on_its_own(*found, nodes_);
}

// A child that shares the memory of a parent whose thread is inside the
// capture: the claim is live for it too, so it neither captures nor releases
// the claim, and the parent's capture stays the only one.
struct SharedChildRow {
  const char* name;
  int clone_flags;
};

// The child's request and what it saw, in the memory it shares with the test.
struct SharedChild {
  const char* own_gpu = nullptr;
  std::int32_t restore = 0;
  bool pending_after = false;
  std::int32_t saved = 0;
  bool ran = false;  // seen by the test only where the memory was shared
};

int run_shared_child(void* argument) {
  auto* const child = static_cast<SharedChild*>(argument);
  __atomic_store_n(&gpu_boost_path, child->own_gpu, __ATOMIC_RELAXED);
  child->restore = apply_value(-1, 0, code::gpu_boost, false);
  child->pending_after = __atomic_load_n(&is_apply_first_time, __ATOMIC_ACQUIRE);
  child->saved = __atomic_load_n(&saved_val, __ATOMIC_RELAXED);
  __atomic_store_n(&child->ran, true, __ATOMIC_RELEASE);
  return 0;
}

class SharedMemoryChild : public CaptureLifetime,
                          public ::testing::WithParamInterface<SharedChildRow> {};

TEST_P(SharedMemoryChild, LeavesTheClaimOfItsParentsCaptureAlone) {
  // ThreadSanitizer's clone runs its fork handling for every child and stops
  // the process on one that shares the parent's memory; valgrind stops on
  // CLONE_VM without a thread, and runs a vfork as a fork.
  if (under_thread_sanitizer) {
    GTEST_SKIP() << "ThreadSanitizer's clone cannot run a child that shares the parent's memory";
  }
  if (under_valgrind()) {
    GTEST_SKIP() << "valgrind runs no child that shares the parent's memory";
  }
  const SharedChildRow& row = GetParam();
  nodes_.put(Node::gpu_boost, "500\n");
  BlockedCapture capture(nodes_);
  ASSERT_TRUE(capture.started()) << "the capture never opened the GPU node";
  const ReadOpenCounter child_reads(own_gpu());

  SharedChild child{.own_gpu = own_gpu().c_str()};
  constexpr std::size_t stack_size = std::size_t{256} * 1024;
  std::vector<char> stack(stack_size);
  // clone takes the top of the child's stack.
  char* const stack_top = stack.data() + stack.size();  // NOLINT(*-pointer-arithmetic)
  const pid_t pid = clone(run_shared_child, stack_top, row.clone_flags | SIGCHLD, &child);
  if (pid < 0) {
    GTEST_SKIP() << "clone refuses these flags here (" << std::system_category().message(errno)
                 << "), as qemu-user refuses CLONE_VM without a thread";
  }
  // Waited for without a library call of the test's own: the child may be
  // running on this thread's thread-local storage.
  int status = 0;
  const long waited = syscall(SYS_wait4, pid, &status, 0, nullptr);
  ASSERT_EQ(waited, pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  if (!__atomic_load_n(&child.ran, __ATOMIC_ACQUIRE)) {
    GTEST_SKIP() << "the child did not share the test's memory: qemu-user runs a vfork as a fork";
  }
  EXPECT_EQ(child.restore, -1) << "nothing captured yet to restore";
  EXPECT_TRUE(child.pending_after);
  EXPECT_EQ(child.saved, 0);
  EXPECT_EQ(child_reads.count(), 0U) << "the child read the GPU node";
  EXPECT_EQ(nodes_.read(Node::gpu_boost), "500\n");

  // The claim is still held: a request from another thread goes on as if the
  // capture were pending.
  EXPECT_EQ(apply_value(-1, 0, code::gpu_boost, false), -1);
  EXPECT_EQ(child_reads.count(), 0U);

  // The parent's capture completes with what it reads, the only capture.
  ASSERT_TRUE(capture.finish("90\n"));
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(saved_val, 90);
  EXPECT_EQ(apply_value(-1, 0, code::gpu_boost, false), 2);
  EXPECT_EQ(nodes_.read(Node::gpu_boost), "900\n") << R"("90" written over "500\n")";
}

INSTANTIATE_TEST_SUITE_P(Children, SharedMemoryChild,
                         ::testing::Values(SharedChildRow{"vfork", CLONE_VM | CLONE_VFORK},
                                           SharedChildRow{"clone_vm", CLONE_VM}),
                         RowName());

// A holder that dies inside the capture, blocked in the open of a GPU node
// that is a FIFO with no writer: a child sharing the test's memory, killed
// (and reaped), or a thread of the test's own, cancelled (and joined). Its
// claim is left set, in the page or in the pid claim that takes the page's
// place; the next request takes it over, captures and restores.
enum class DeadHolder : std::uint8_t { vfork_child, clone_vm_child, cancelled_thread };

struct DeadHolderRow {
  const char* name;
  DeadHolder holder;
};

// The dying holder's side, in the memory it shares with the test.
struct BlockedHolder {
  std::atomic<pid_t> pid{0};
  std::atomic<pid_t> tid{0};
  std::atomic<bool> killed{false};
};

int block_inside_the_capture(void* argument) {
  auto* const holder = static_cast<BlockedHolder*>(argument);
  holder->pid.store(static_cast<pid_t>(syscall(SYS_getpid)));
  holder->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
  // Blocks in the open of the FIFO until it is killed.
  (void)apply_value(-1, 0, code::no_node, false);
  return 0;
}

extern "C" void* block_inside_the_capture_thread(void* argument) {
  (void)block_inside_the_capture(argument);
  return nullptr;
}

class DeadClaimHolder : public NodeTest<::testing::TestWithParam<DeadHolderRow>> {};

TEST_P(DeadClaimHolder, LeavesAClaimThatTheNextRequestTakesOver) {
  const DeadHolderRow& row = GetParam();
  if (row.holder != DeadHolder::cancelled_thread && under_thread_sanitizer) {
    GTEST_SKIP() << "ThreadSanitizer's clone cannot run a child that shares the parent's memory";
  }
  if (row.holder != DeadHolder::cancelled_thread && under_valgrind()) {
    GTEST_SKIP() << "valgrind runs no child that shares the parent's memory";
  }
  const Deadline deadline;
  const std::string fifo = (nodes_.dir() / "gpu-fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  nodes_.redirect(Node::gpu_boost, fifo);
  const OpenRecorder opens(nodes_.dir().string());
  BlockedHolder holder;

  if (row.holder == DeadHolder::cancelled_thread) {
    pthread_t thread{};
    ASSERT_EQ(pthread_create(&thread, nullptr, block_inside_the_capture_thread, &holder), 0);
    ASSERT_TRUE(opens.wait_for_open(fifo, wait_limit)) << "the capture never opened the FIFO";
    ASSERT_EQ(pthread_cancel(thread), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    // The join returns once the thread has left its memory, which may be
    // before the kernel has ended it (under qemu-user, well before): until
    // then the claim's holder is alive, as the library rightly sees.
    const auto give_up = std::chrono::steady_clock::now() + wait_limit;
    while (syscall(SYS_tgkill, holder.pid.load(), holder.tid.load(), 0) == 0 &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
  } else {
    const int flags = row.holder == DeadHolder::vfork_child ? CLONE_VM | CLONE_VFORK : CLONE_VM;
    constexpr std::size_t stack_size = std::size_t{256} * 1024;
    std::vector<char> stack(stack_size);
    std::atomic<pid_t> cloned{0};
    std::atomic<int> clone_error{0};
    // A vfork suspends the thread that makes it until the child ends, so
    // another thread makes it; the child runs on that thread's thread-local
    // storage, which must stay until the child is killed.
    std::thread cloner([&] {
      char* const stack_top = stack.data() + stack.size();  // NOLINT(*-pointer-arithmetic)
      const pid_t pid = clone(block_inside_the_capture, stack_top, flags | SIGCHLD, &holder);
      clone_error.store(pid < 0 ? errno : 0);
      cloned.store(pid);
      while (pid > 0 && !holder.killed.load()) {
        std::this_thread::yield();
      }
    });
    // Until the child's open, or a sign that no child shares the test's memory:
    // clone refused, or a vfork that returned at once (qemu-user runs it as a
    // fork, whose child must be killed all the same).
    const auto give_up = std::chrono::steady_clock::now() + wait_limit;
    bool opened = false;
    while (!(opened = opens.wait_for_open(fifo, std::chrono::milliseconds(1))) &&
           cloned.load() >= 0 && !(row.holder == DeadHolder::vfork_child && cloned.load() > 0) &&
           std::chrono::steady_clock::now() < give_up) {
    }
    const pid_t child = holder.pid.load();
    if (child > 0 || cloned.load() > 0) {
      (void)kill(child > 0 ? child : cloned.load(), SIGKILL);
    }
    holder.killed.store(true);
    cloner.join();
    if (cloned.load() < 0) {
      GTEST_SKIP() << "clone refuses these flags here ("
                   << std::system_category().message(clone_error.load()) << ")";
    }
    int status = 0;
    ASSERT_EQ(syscall(SYS_wait4, cloned.load(), &status, 0, nullptr), cloned.load());
    if (child != cloned.load()) {
      GTEST_SKIP() << "the child did not share the test's memory: qemu-user runs a vfork as a fork";
    }
    ASSERT_TRUE(opened) << "the child's capture never opened the FIFO";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
  }
  EXPECT_TRUE(is_apply_first_time);

  nodes_.point(Node::gpu_boost, PathTarget::own_file);
  EXPECT_EQ(apply_value(-1, 0, code::gpu_boost, false), 3) << "the dead holder's claim held";
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(saved_val, 500);
  EXPECT_EQ(nodes_.read(Node::gpu_boost), "500\n");
}

INSTANTIATE_TEST_SUITE_P(
    Holders, DeadClaimHolder,
    ::testing::Values(DeadHolderRow{"vfork_child", DeadHolder::vfork_child},
                      DeadHolderRow{"clone_vm_child", DeadHolder::clone_vm_child},
                      DeadHolderRow{"cancelled_thread", DeadHolder::cancelled_thread}),
    RowName());

}  // namespace
}  // namespace vanto::testing
