// SPDX-License-Identifier: Apache-2.0
// Threads released together on a capture that a client re-arms, round after
// round: the claim lets exactly one of them read the GPU node each time, and
// none logs. A claim taken by a load and a plain store instead of a
// compare-and-swap lets two of them through in a hundred or more of the 20,000
// rounds in which they run at once on two CPUs; the test runs until it has seen
// that many such rounds, well under a second there and under qemu-user.
// Labelled "race", so that a run that serialises threads (valgrind) leaves it
// out.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fixture/open_counter.h"
#include "fixture/requests.h"
#include "vanto_support/fake_clock.h"
#include "vanto_support/node_directory.h"
#include "vanto_support/stderr_capture.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// Rounds in which two racers were inside apply_value at once, and a bound on
// all rounds for a machine too busy to run them together often.
constexpr int overlapped_rounds_wanted = 20'000;
constexpr int max_rounds = 400'000;
// Fewer overlapped rounds show nothing about the claim.
constexpr int overlapped_rounds_needed = 1'000;

// The CPUs the test may run on.
std::vector<std::size_t> available_cpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::vector<std::size_t> available;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &cpus)) {
        available.push_back(cpu);
      }
    }
  }
  return available;
}

// Each racer keeps to a CPU of its own: the scheduler could otherwise keep two
// of them on one CPU for a whole run, taking turns, on a busy machine.
void keep_to_cpu(std::size_t cpu) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(cpu, &cpus);
  (void)pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus);
}

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A round starts at one instant of the monotonic clock for every racer, set a
// little after the round is released: racers that spin on the clock leave
// within nanoseconds of each other, where racers that wait for a flag leave
// one cache transfer after the racer that set it.
constexpr std::int64_t start_lead_ns = 1'000;

// Spins until the flag reaches the value, yielding now and then so that a
// machine with fewer CPUs than spinning threads goes on.
void wait_for(const std::atomic<int>& flag, int value) {
  for (int spins = 1; flag.load(std::memory_order_acquire) < value; ++spins) {
    if (spins % 1024 == 0) {
      std::this_thread::yield();
    }
  }
}

class CaptureRace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (available_cpus().size() < 2) {
      GTEST_SKIP() << "racers need two CPUs to run at once";
    }
  }
};

TEST_F(CaptureRace, ThreadsReleasedTogetherReadTheNodeOncePerReArmedCapture) {
  const FakeClock clock(now_seconds, now_microseconds);
  const NodeDirectory nodes("73\n");
  const ReadOpenCounter reads(nodes.path(Node::gpu_boost));
  // One racer per CPU, up to 4.
  const std::vector<std::size_t> cpus = available_cpus();
  const int racers = static_cast<int>(std::min<std::size_t>(cpus.size(), 4));

  // The last racer to arrive at a round counts what the round before did,
  // re-arms the capture and releases the next round, or the end.
  std::atomic<int> arrived{0};
  std::atomic<int> released{0};
  std::atomic<std::int64_t> start_at{0};
  bool stopped = false;  // set before the last release
  std::atomic<int> in_call{0};
  std::atomic<bool> round_overlapped{false};
  std::size_t reads_before = 0;
  int rounds_run = 0;
  int overlapped_rounds = 0;
  int rounds_not_read_once = 0;
  std::string first_rounds;  // round:reads of the first few
  const auto release = [&](int round) {
    if (round > 1) {
      const std::size_t round_reads = reads.count() - reads_before;
      if (round_reads != 1 && ++rounds_not_read_once <= 5) {
        // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on
        // " " + std::string&&.
        first_rounds.append(" ").append(std::to_string(round - 1));
        first_rounds.append(":").append(std::to_string(round_reads));
      }
      overlapped_rounds += round_overlapped.exchange(false, std::memory_order_relaxed) ? 1 : 0;
      rounds_run = round - 1;
    }
    stopped = overlapped_rounds >= overlapped_rounds_wanted || rounds_run >= max_rounds;
    reads_before = reads.count();
    if (!stopped) {
      __atomic_store_n(&is_apply_first_time, true, __ATOMIC_RELEASE);
    }
    start_at.store(monotonic_ns() + start_lead_ns, std::memory_order_relaxed);
    released.store(round, std::memory_order_release);
  };

  std::atomic<int> wrong_results{0};
  StderrCapture log;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(racers));
  for (int t = 0; t < racers; ++t) {
    threads.emplace_back([&, cpu = cpus.at(static_cast<std::size_t>(t))] {
      keep_to_cpu(cpu);
      for (int round = 1;; ++round) {
        if (arrived.fetch_add(1, std::memory_order_acq_rel) == round * racers - 1) {
          release(round);
        }
        wait_for(released, round);
        if (stopped) {
          break;
        }
        // Every racer starts with the re-armed flag in its cache, as the
        // releaser does.
        (void)__atomic_load_n(&is_apply_first_time, __ATOMIC_ACQUIRE);
        const std::int64_t start = start_at.load(std::memory_order_relaxed);
        while (monotonic_ns() < start) {
        }
        const bool entered_beside_another = in_call.fetch_add(1, std::memory_order_acq_rel) > 0;
        // Code 23 writes nothing: each call returns -1, whoever captures.
        if (apply_value(fresh(50), 0, code::no_node, false) != -1) {
          wrong_results.fetch_add(1, std::memory_order_relaxed);
        }
        const bool left_beside_another = in_call.fetch_sub(1, std::memory_order_acq_rel) > 1;
        if (entered_beside_another || left_beside_another) {
          round_overlapped.store(true, std::memory_order_relaxed);
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const std::string logged = log.finish();

  EXPECT_EQ(rounds_not_read_once, 0) << "rounds of " << rounds_run << " with " << racers
                                     << " racers (round:reads" << first_rounds << ")";
  EXPECT_EQ(logged, "");
  EXPECT_EQ(wrong_results.load(), 0);
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(saved_val, 73);
  if (!HasFailure() && overlapped_rounds < overlapped_rounds_needed) {
    GTEST_SKIP() << "racers ran at once in only " << overlapped_rounds << " of " << rounds_run
                 << " rounds: too few to show the claim holds";
  }
}

}  // namespace
}  // namespace vanto::testing
