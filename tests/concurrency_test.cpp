// Many threads at once, first calls included: the capture is made by exactly
// one of them, from an intact read, and every node ends up holding a text
// that one of the requests wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_clock.h"
#include "support/node_sandbox.h"
#include "support/stamps.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

constexpr std::int32_t now = 500;

TEST(Concurrency, RacingFirstCallsCaptureOnceAndWriteWholeTexts) {
  FakeClock clock(1'700'000'000, std::int64_t{now} * tick_us);
  constexpr int threads = 8;
  constexpr int rounds = 20;
  const std::string gpu_text = "73\n";

  for (int round = 0; round < rounds; ++round) {
    NodeSandbox sandbox(gpu_text);
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&ready, t] {
        ready.fetch_add(1);
        while (ready.load() < threads) {
        }
        for (int i = 0; i < 50; ++i) {
          switch ((t + i) % 5) {
            case 0:
              (void)apply_value(stamped(now, 10 + t), static_cast<std::int16_t>(t), 38, false);
              break;
            case 1:
              (void)apply_value(-1, static_cast<std::int16_t>(t), 38, false);
              break;
            case 2:
              (void)apply_value(stamped(now, 1000 + t), 0, 64, (i % 2) == 0);
              break;
            case 3:
              initLibrary();
              (void)get_tid(stamped(now, t));
              break;
            default:
              (void)apply_value(-1, 0, 148, false);
              break;
          }
        }
      });
    }
    for (auto& worker : workers) {
      worker.join();
    }

    EXPECT_FALSE(is_apply_first_time);
    EXPECT_EQ(saved_val, 73);
    EXPECT_EQ(std::string(stored_val), gpu_text);
    EXPECT_EQ(sandbox.read(Node::gpu), gpu_text);
    std::set<std::string> thread_texts;
    for (int t = 0; t < threads; ++t) {
      const std::string boost = std::to_string(10 + t);
      // The node is never truncated: "0" written over "17" leaves "07".
      const std::set<std::string> cpu_texts = {"0", boost, "0" + boost.substr(1)};
      EXPECT_EQ(cpu_texts.count(sandbox.read(cpu_node(t))), 1U) << "cpu" << t;
      thread_texts.insert(std::to_string(1000 + t) + " 1");
      thread_texts.insert(std::to_string(1000 + t) + " 0");
    }
    // Every thread text has the same length, so each write replaces the last whole.
    EXPECT_EQ(thread_texts.count(sandbox.read(Node::low_latency_boost)), 1U)
        << sandbox.read(Node::low_latency_boost);
  }
}

}  // namespace
}  // namespace vanto::testing
