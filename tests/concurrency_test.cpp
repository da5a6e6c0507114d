// SPDX-License-Identifier: Apache-2.0
// Many threads at once, first calls included: raises, resets, restores and
// thread hints on every node, requests that write nothing, initLibrary and
// create_key_code, the validators, and readers of every node file. The
// capture is made once, from what the GPU node held when it was read (no call
// waits for it, so a raise sent meanwhile may already be there); every result
// is the one the request would have alone, but for a restore that finds the
// capture in progress and has nothing to write; every node holds a text that
// the requests wrote over one another; no descriptor is left open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture/open_counter.h"
#include "fixture/requests.h"
#include "vanto_support/descriptor_count.h"
#include "vanto_support/fake_clock.h"
#include "vanto_support/file_content.h"
#include "vanto_support/model/gpu_text.h"
#include "vanto_support/model/node_file.h"
#include "vanto_support/node_directory.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

constexpr int thread_count = 16;
constexpr int rounds = 20;
constexpr int iterations = 60;
const std::string gpu_text = "73\n";

// What a thread's requests write: CPU raises of 10 + thread, GPU raises of
// 80 to 89, thread ids of 1000 + thread.
std::int32_t cpu_raise(int thread) { return 10 + thread; }
std::int32_t gpu_raise(int thread) { return 80 + (thread % 10); }
std::int32_t thread_id(int thread) { return 1000 + thread; }
std::int16_t cpu_of(int thread) { return static_cast<std::int16_t>(thread % 8); }

// Every content a node can have after any sequence of whole writes of these
// texts over its initial content, none of them truncating.
std::set<std::string> overlays(const std::string& initial, const std::set<std::string>& texts) {
  std::set<std::string> reached = {initial};
  std::vector<std::string> pending = {initial};
  while (!pending.empty()) {
    const std::string content = pending.back();
    pending.pop_back();
    for (const std::string& text : texts) {
      std::string next = model::after_write(content, text);
      if (reached.insert(next).second) {
        pending.push_back(next);
      }
    }
  }
  return reached;
}

struct NodeTexts {
  std::array<std::set<std::string>, node_count> contents;  // what may be in each node
};

NodeTexts expected_node_texts() {
  std::array<std::set<std::string>, node_count> written;
  for (int t = 0; t < thread_count; ++t) {
    written.at(static_cast<std::size_t>(cpu_of(t))).insert(std::to_string(cpu_raise(t)));
    written.at(static_cast<std::size_t>(cpu_of(t))).insert("0");
    written.at(static_cast<std::size_t>(Node::gpu_boost)).insert(std::to_string(gpu_raise(t)));
    const std::string id = std::to_string(thread_id(t));
    for (const std::string hint : {" 0", " 2"}) {
      written.at(static_cast<std::size_t>(Node::high_cpu_util_boost)).insert(id + hint);
    }
    for (const std::string hint : {" 0", " 1"}) {
      written.at(static_cast<std::size_t>(Node::low_latency_boost)).insert(id + hint);
      written.at(static_cast<std::size_t>(Node::thread_pipeline)).insert(id + hint);
    }
    written.at(static_cast<std::size_t>(Node::high_cpu_util_boost)).insert("0 2");
    written.at(static_cast<std::size_t>(Node::low_latency_boost)).insert("0 1");
  }
  written.at(static_cast<std::size_t>(Node::gpu_boost)).insert("73");  // the restore
  NodeTexts texts;
  for (std::size_t i = 0; i < node_count; ++i) {
    texts.contents.at(i) =
        overlays(static_cast<Node>(i) == Node::gpu_boost ? gpu_text : "", written.at(i));
  }
  return texts;
}

// A read that races a write may see bytes of both; each byte must still be
// one that some possible content holds at that position.
bool mixes_possible_contents(const std::string& read, const std::set<std::string>& contents) {
  bool length_seen = false;
  for (const std::string& content : contents) {
    length_seen = length_seen || content.size() == read.size();
  }
  if (!length_seen) {
    return false;
  }
  for (std::size_t i = 0; i < read.size(); ++i) {
    bool byte_seen = false;
    for (const std::string& content : contents) {
      byte_seen = byte_seen || (i < content.size() && content[i] == read[i]);
    }
    if (!byte_seen) {
      return false;
    }
  }
  return true;
}

std::string read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return "<missing>";
  }
  std::string text;
  char buffer[64];
  ssize_t count = 0;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return text;
}

// Collects what went wrong on the worker threads, for the test thread to report.
class Findings {
 public:
  void expect(bool holds, const std::string& what) {
    if (!holds) {
      const std::lock_guard lock(mutex_);
      if (findings_.size() < 20) {
        findings_.push_back(what);
      }
    }
  }
  [[nodiscard]] std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::move(findings_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> findings_;
};

// One request of thread t at step i, checked against the result it has alone.
void request(int t, int i, Findings& findings) {
  const auto expect_result = [&findings, t, i](std::int32_t result, std::int32_t expected,
                                               const char* what) {
    findings.expect(result == expected, std::string(what) + " of thread " + std::to_string(t) +
                                            " step " + std::to_string(i) + " returned " +
                                            std::to_string(result));
  };
  const bool release = (i / 9) % 2 == 1;
  switch ((t + i) % 9) {
    case 0:
      expect_result(apply_value(fresh(cpu_raise(t)), cpu_of(t), code::cpu_boost, release), 2,
                    "CPU raise");
      break;
    case 1:
      expect_result(apply_value(-1, cpu_of(t), code::cpu_boost, release), 1, "CPU reset");
      break;
    case 2:
      expect_result(apply_value(fresh(gpu_raise(t)), cpu_of(t), code::gpu_boost, false), 2,
                    "GPU raise");
      break;
    case 3: {
      // A restore that starts while the capture is pending may find it claimed
      // by another thread and, with nothing captured yet, write nothing.
      const bool pending_before = __atomic_load_n(&is_apply_first_time, __ATOMIC_ACQUIRE);
      const std::int32_t result = apply_value(-1, cpu_of(t), code::gpu_boost, false);
      expect_result(result, pending_before && result == -1 ? -1 : 2, "GPU restore");
      break;
    }
    case 4:
      expect_result(apply_value(fresh(thread_id(t)), 0, code::high_cpu_util_boost, release), 6,
                    "high_cpu_util_boost");
      expect_result(apply_value(stale(thread_id(t)), 0, code::high_cpu_util_boost, false), 3,
                    "stale high_cpu_util_boost");
      break;
    case 5:
      expect_result(apply_value(fresh(thread_id(t)), 0, code::low_latency_boost, release), 6,
                    "low_latency_boost");
      expect_result(apply_value(stale(thread_id(t)), 0, code::low_latency_boost, false), 3,
                    "stale low_latency_boost");
      break;
    case 6:
      expect_result(apply_value(fresh(thread_id(t)), 0, code::thread_pipeline, release), 6,
                    "thread_pipeline");
      expect_result(apply_value(stale(thread_id(t)), 0, code::thread_pipeline, true), 6,
                    "thread_pipeline release");
      break;
    case 7:
      expect_result(apply_value(fresh(50), cpu_of(t), code::no_node, false), -1, "code 23");
      expect_result(apply_value(fresh(50), cpu_of(t), unknown_code, false), -1, "unknown code");
      expect_result(apply_value(-1, 8, code::gpu_boost, false), -1, "CPU number 8");
      expect_result(apply_value(stale(50), cpu_of(t), code::cpu_boost, false), -1,
                    "stale CPU raise");
      break;
    default:
      (i % 2 == 0 ? initLibrary : create_key_code)();
      expect_result(get_tid(fresh(t + 1)), t + 1, "get_tid");
      expect_result(extract_value(stale(t + 1), false), 0, "stale extract_value");
      expect_result(extract_value(stale(t + 1), true), t + 1, "skipped extract_value");
      break;
  }
}

TEST(Concurrency, RacingCallersCaptureOnceAndLeaveOnlyWrittenTexts) {
  FakeClock clock(now_seconds, now_microseconds);
  const NodeTexts expected = expected_node_texts();

  for (int round = 0; round < rounds; ++round) {
    NodeDirectory nodes(gpu_text);
    // Readers go through links of their own, so that their opens of the GPU
    // node are not counted as captures.
    std::array<std::string, node_count> read_paths;
    for (std::size_t i = 0; i < node_count; ++i) {
      read_paths.at(i) = (nodes.dir() / ("read-" + std::to_string(i))).string();
      std::filesystem::create_hard_link(nodes.path(static_cast<Node>(i)), read_paths.at(i));
    }
    const std::size_t descriptors = open_descriptor_count();
    const ReadOpenCounter captures(nodes.path(Node::gpu_boost));

    Findings findings;
    std::latch start(thread_count + 2);
    std::vector<std::thread> threads;
    threads.reserve(thread_count + 2);
    for (int t = 0; t < thread_count; ++t) {
      threads.emplace_back([t, &start, &findings] {
        start.arrive_and_wait();
        for (int i = 0; i < iterations; ++i) {
          request(t, i, findings);
        }
      });
    }
    for (int reader = 0; reader < 2; ++reader) {
      threads.emplace_back([&start, &findings, &read_paths, &expected] {
        start.arrive_and_wait();
        for (int i = 0; i < iterations / 4; ++i) {
          for (std::size_t node = 0; node < node_count; ++node) {
            const std::string text = read_file(read_paths.at(node));
            findings.expect(
                mixes_possible_contents(text, expected.contents.at(node)),
                std::string("read ") + node_name(static_cast<Node>(node)) + ": \"" + text + "\"");
          }
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }

    for (const std::string& finding : findings.take()) {
      ADD_FAILURE() << "round " << round << ": " << finding;
    }
    EXPECT_EQ(captures.count(), 1U) << "round " << round;
    EXPECT_FALSE(is_apply_first_time);
    const std::string captured(stored_val);
    EXPECT_TRUE(mixes_possible_contents(
        captured, expected.contents.at(static_cast<std::size_t>(Node::gpu_boost))))
        << "captured \"" << captured << "\"";
    EXPECT_EQ(captured.size(), gpu_text.size());
    EXPECT_EQ(model::captured_number(captured), saved_val);
    EXPECT_EQ(std::count(std::begin(stored_val), std::end(stored_val), '\0'),
              static_cast<std::ptrdiff_t>(sizeof stored_val - gpu_text.size()));
    EXPECT_EQ(key_code, access_constant);
    for (std::size_t i = 0; i < node_count; ++i) {
      const auto node = static_cast<Node>(i);
      EXPECT_EQ(expected.contents.at(i).count(nodes.read(node)), 1U)
          << "round " << round << ", " << node_name(node) << ": \"" << nodes.read(node) << "\"";
    }
    EXPECT_EQ(open_descriptor_count(), descriptors) << "round " << round;
    if (::testing::Test::HasFailure()) {
      break;
    }
  }
}

}  // namespace
}  // namespace vanto::testing
