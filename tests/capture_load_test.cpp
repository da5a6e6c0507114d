// SPDX-License-Identifier: Apache-2.0
// The capture claim from the library's load to its unload, in a library that
// the test loads itself, afresh for each case: the claim's page stays mapped
// only while the library is loaded, a call that loses the race to publish its
// page unmaps it, and a child forked by a signal handler that interrupted the
// capture keeps the capture its own calls made, both with the page and with
// the claim that takes its place where the page's advice is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "fixture/loaded_library.h"
#include "fixture/mapping_counter.h"
#include "fixture/open_counter.h"
#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "fixture/store_watchpoint.h"
#include "vanto_support/child_process.h"
#include "vanto_support/fake_clock.h"
#include "vanto_support/instrumentation.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

const std::string library_file = VANTO_LIBRARY;

// The library the signal handlers send their requests to.
std::atomic<const LoadedLibrary*> handler_library{nullptr};

// Installs a handler for a signal for the life of the object.
class HandlerInstalled {
 public:
  HandlerInstalled(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(signal_, &action, &previous_) == 0;
  }
  ~HandlerInstalled() { (void)sigaction(signal_, &previous_, nullptr); }
  HandlerInstalled(const HandlerInstalled&) = delete;
  HandlerInstalled& operator=(const HandlerInstalled&) = delete;
  HandlerInstalled(HandlerInstalled&&) = delete;
  HandlerInstalled& operator=(HandlerInstalled&&) = delete;

  [[nodiscard]] bool installed() const { return installed_; }

 private:
  int signal_;
  struct sigaction previous_ {};
  bool installed_ = false;
};

// Load, one request, unload, again and again: each load maps at most the one
// page, and none is left after its unload.
TEST(ClaimPage, EachUnloadUnmapsThePageItsLoadMapped) {
  const Deadline deadline;
  constexpr int loads = 64;
  const MappingCounter maps;
  for (int load = 0; load < loads; ++load) {
    std::size_t loaded_pages = 0;
    {
      LoadedLibrary library(library_file, "50\n");
      ASSERT_EQ(library.apply(-1, 0, code::gpu_boost), 2) << "load " << load;
      EXPECT_EQ(library.gpu_text(), "50\n");
      loaded_pages = maps.live();
      ASSERT_TRUE(library.unload()) << "the library stayed loaded";
    }
    // One page where fork wipes it, none where the library keeps the pid claim.
    ASSERT_LE(loaded_pages, 1U) << "load " << load;
    ASSERT_EQ(maps.live(), 0U) << "pages left mapped after unload " << load << " of "
                               << maps.mapped() << " mapped";
  }
}

std::atomic<bool> handled{false};
std::atomic<std::int32_t> handler_result{0};

extern "C" void request_from_handler(int /*signal*/) {
  handler_result.store(handler_library.load()->apply(-1, 0, code::no_node));
  handled.store(true);
}

// A signal handler that interrupts the first call while it sets up its page
// maps and publishes a page of its own; the interrupted call then loses the
// race to publish, and unmaps its page.
TEST(ClaimPage, ACallThatLosesTheRaceToPublishUnmapsItsPage) {
  const Deadline deadline;
  const MappingCounter maps;
  LoadedLibrary library(library_file, "50\n");
  handler_library.store(&library);
  handled.store(false);
  const HandlerInstalled handler(SIGUSR1, request_from_handler);
  ASSERT_TRUE(handler.installed());

  raise_on_next_madvise(SIGUSR1);
  const std::int32_t restore = library.apply(-1, 0, code::gpu_boost);
  ASSERT_TRUE(handled.load()) << "the signal never came";
  EXPECT_EQ(maps.mapped(), 2U) << "both calls mapped a page";
  EXPECT_LE(maps.live(), 1U) << "only the published page stays";
  // The handler's request captured; the interrupted one restored it.
  EXPECT_EQ(handler_result.load(), -1);
  EXPECT_EQ(restore, 2);
  EXPECT_EQ(library.saved_val(), 50);
  EXPECT_EQ(library.gpu_text(), "50\n");

  ASSERT_TRUE(library.unload());
  EXPECT_EQ(maps.live(), 0U);
}

// A signal arrives inside the capture; its handler forks, and the child's
// handler puts "70\n" into the GPU node and sends a GPU raise to 90, whose own
// capture takes the 70. The interrupted capture resumes in the child, with a
// claim that is not its own there: it stores nothing over the child's capture,
// and the child's restore writes the 70 back. The signal comes as the capture
// opens the node holding "50\n", or as it stores the "50\n" it read into
// stored_val (a watchpoint's signal, which waits while the library blocks
// signals for its stores). With the advice refused, the library keeps the pid
// claim in place of the page, and the child's calls take the claim copied from
// the parent over.
enum class Trigger : std::uint8_t { open, store };

struct ForkRow {
  const char* name;
  Trigger trigger;
  bool advice_refused;
  std::int32_t parent_saved;  // the parent captures what it reads itself
};

// What the child found, sent whole through a pipe.
struct ChildReport {
  std::int32_t raise = 0;        // the handler's raise to 90
  std::int32_t interrupted = 0;  // the interrupted request (code 23)
  bool pending_after = true;
  std::int32_t saved = 0;
  std::array<char, 8> stored{};
  std::int32_t restore = 0;
  std::array<char, 8> node_after{};  // the node after the restore
};

std::atomic<bool> in_forked_child{false};
std::atomic<bool> fork_done{false};
std::atomic<pid_t> forked_child{0};
std::atomic<std::int32_t> child_raise{0};

extern "C" void fork_and_raise_in_child(int /*signal*/) {
  if (fork_done.exchange(true)) {
    return;
  }
  const pid_t child = fork();
  if (child == 0) {
    (void)alarm(deadline_seconds);
    in_forked_child.store(true);
    const LoadedLibrary& library = *handler_library.load();
    const int fd = ::open(library.gpu_path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      // A short write shows in the child's report.
      const ssize_t written = ::write(fd, "70\n", 3);
      (void)written;
      ::close(fd);
    }
    child_raise.store(library.apply(fresh(90), 0, code::gpu_boost));
    return;
  }
  forked_child.store(child);
  // The parent resumes once the child has ended, so that the node holds what
  // the child left in it.
  if (child > 0) {
    int status = 0;
    (void)waitpid(child, &status, 0);
  }
}

std::atomic<bool> trapped{false};
extern "C" void note_trap(int /*signal*/) { trapped.store(true); }

// Why a watchpoint cannot show the library's blocking here, or nothing when
// it can: its signal must wait while the thread blocks it, as kernels from
// 5.18 on do (earlier ones force it through). The probe runs in a child, so
// that a kernel or emulator on which the watched store never completes (it
// traps again and again) ends the probe and not the test.
std::optional<std::string> watchpoint_unusable() {
  const pid_t child = fork_child([] {
    const HandlerInstalled handler(SIGTRAP, note_trap);
    std::atomic<char> byte{0};
    const int watchpoint = watch_stores_to(&byte);
    if (!handler.installed() || watchpoint < 0) {
      _exit(2);
    }
    sigset_t trap{};
    sigset_t saved{};
    sigemptyset(&trap);
    sigaddset(&trap, SIGTRAP);
    trapped.store(false);
    (void)pthread_sigmask(SIG_BLOCK, &trap, &saved);
    byte.store(1);
    const bool waited = !trapped.load();
    (void)pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    _exit(waited && trapped.load() ? 0 : 3);
  });
  const std::optional<int> status = wait_for_child(child);
  if (!status) {
    return "a store under a perf sigtrap watchpoint never completes on this kernel";
  }
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) == 2) {
    return "no perf sigtrap watchpoint here (an emulator, a seccomp profile or a kernel before "
           "5.13)";
  }
  if (WEXITSTATUS(*status) != 0) {
    return "a watchpoint's signal does not wait while the thread blocks it (a kernel before 5.18)";
  }
  return std::nullopt;
}

template <std::size_t size>
std::array<char, size> first_bytes(const std::string& text) {
  std::array<char, size> bytes{};
  text.copy(bytes.data(), size - 1);
  return bytes;
}

class ForkInsideTheCapture : public ::testing::TestWithParam<ForkRow> {};

TEST_P(ForkInsideTheCapture, KeepsTheChildsCapture) {
  if (under_thread_sanitizer) {
    // It defers the handler to a point of its own choosing, and the child forked
    // there never gets to report.
    GTEST_SKIP() << "ThreadSanitizer defers the signal; the child of its handler's fork is lost";
  }
  const ForkRow& row = GetParam();
  if (row.trigger == Trigger::store && under_valgrind()) {
    GTEST_SKIP() << "valgrind runs the store again after the watchpoint's signal, for ever";
  }
  if (row.trigger == Trigger::store) {
    if (const std::optional<std::string> why = watchpoint_unusable()) {
      GTEST_SKIP() << *why;
    }
  }
  const Deadline deadline;
  const FakeClock clock(now_seconds, now_microseconds);
  const MappingCounter maps;
  std::optional<AdviceRefusal> refusal;
  if (row.advice_refused) {
    refusal.emplace(MADV_WIPEONFORK);
  }
  LoadedLibrary library(library_file, "50\n");
  handler_library.store(&library);
  in_forked_child.store(false);
  fork_done.store(false);
  forked_child.store(0);
  std::array<int, 2> report{-1, -1};
  ASSERT_EQ(pipe2(report.data(), O_CLOEXEC), 0);
  const int signal = row.trigger == Trigger::open ? SIGUSR1 : SIGTRAP;
  const HandlerInstalled handler(signal, fork_and_raise_in_child);
  ASSERT_TRUE(handler.installed());

  int watchpoint = -1;
  if (row.trigger == Trigger::open) {
    raise_on_next_open(library.gpu_path(), SIGUSR1);
  } else {
    watchpoint = watch_stores_to(library.stored_val_address());
    ASSERT_GE(watchpoint, 0);
  }
  const std::int32_t interrupted = library.apply(-1, 0, code::no_node);
  if (watchpoint >= 0) {
    ::close(watchpoint);
  }
  if (in_forked_child.load()) {
    ChildReport found;
    found.raise = child_raise.load();
    found.interrupted = interrupted;
    found.pending_after = library.capture_pending();
    found.saved = library.saved_val();
    found.stored = first_bytes<8>(library.stored_val());
    found.restore = library.apply(-1, 0, code::gpu_boost);
    found.node_after = first_bytes<8>(library.gpu_text());
    _exit(::write(report[1], &found, sizeof found) == sizeof found ? 0 : 1);
  }
  ::close(report[1]);
  ASSERT_GT(forked_child.load(), 0) << "the handler did not fork";
  ChildReport found;
  const ssize_t got = ::read(report[0], &found, sizeof found);
  ::close(report[0]);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof found)) << "the child ended without a report";

  EXPECT_EQ(found.raise, 2);
  EXPECT_EQ(found.interrupted, -1);
  EXPECT_FALSE(found.pending_after);
  EXPECT_EQ(found.saved, 70) << "the child's capture, overwritten";
  EXPECT_STREQ(found.stored.data(), "70\n");
  EXPECT_EQ(found.restore, 2);
  EXPECT_STREQ(found.node_after.data(), "70\n") << R"("70" written over "90\n")";
  EXPECT_EQ(interrupted, -1);
  EXPECT_FALSE(library.capture_pending());
  EXPECT_EQ(library.saved_val(), row.parent_saved);
  if (row.advice_refused) {
    EXPECT_EQ(maps.live(), 0U) << "the page whose advice was refused stays mapped";
  }
}

INSTANTIATE_TEST_SUITE_P(Claims, ForkInsideTheCapture,
                         ::testing::Values(
                             // The parent reads the node once the child has ended.
                             ForkRow{"at_open_wiped_page", Trigger::open, false, 70},
                             ForkRow{"at_open_pid_claim", Trigger::open, true, 70},
                             // The parent read the 50 before the signal.
                             ForkRow{"at_store_wiped_page", Trigger::store, false, 50},
                             ForkRow{"at_store_pid_claim", Trigger::store, true, 50}),
                         RowName());

}  // namespace
}  // namespace vanto::testing
