// SPDX-License-Identifier: Apache-2.0
// vanto-ctl --service end to end, against a real vanto-boostd over a sandbox
// device: a raise held for its --for and the node put back after it, requests
// held until a signal and listed (as text and as JSON) from another vanto-ctl,
// and the service's refusals.
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture/row_name.h"
#include "program_run.h"
#include "vanto_ctl_harness.h"
#include "vanto_support/child_process.h"
#include "vanto_support/service_process.h"
#include "vanto_support/service_sandbox.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// How long a vanto-ctl that should end may run: one that holds its requests
// for ever is killed, and fails its test.
constexpr std::chrono::milliseconds run_limit = 2 * wait_limit;

// Whether done() comes true within the run limit, asked every few
// milliseconds.
bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + run_limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether each node listed holds its text (the rest is not looked at).
bool nodes_hold(const ServiceSandbox& sandbox, const std::vector<NodeText>& texts) {
  return std::ranges::all_of(
      texts, [&sandbox](const NodeText& text) { return sandbox.read(text.node) == text.text; });
}

// vanto-boostd serving a sandbox device; stopped with SIGTERM at the end.
class BoostService {
 public:
  explicit BoostService(const ServiceSandbox& sandbox, const std::vector<std::string>& options = {})
      : sandbox_(sandbox), process_(sandbox) {
    process_.start(options);
  }
  ~BoostService() { (void)stop(); }
  BoostService(const BoostService&) = delete;
  BoostService& operator=(const BoostService&) = delete;
  BoostService(BoostService&&) = delete;
  BoostService& operator=(BoostService&&) = delete;

  [[nodiscard]] std::string socket() const { return sandbox_.socket().string(); }

  // SIGTERM, which ends every request; the service's wait status.
  std::optional<int> stop() { return process_.stop(SIGTERM); }

  // vanto-ctl --service with args, run to its end (or killed after the limit).
  [[nodiscard]] ProgramRun ctl(const std::vector<std::string>& args) const {
    RunningProgram run(vanto_ctl, through(args));
    return run.wait_within(run_limit);
  }

  [[nodiscard]] std::vector<std::string> through(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"--service", socket()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

 private:
  const ServiceSandbox& sandbox_;
  ServiceProcess process_;
};

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// The listing's line of the request that the client with pid holds, in words.
std::vector<std::string> listed_words(const std::string& listing, pid_t pid) {
  for (const std::string& line : split(listing, '\n')) {
    if (std::vector<std::string> words = words_of(line);
        words.size() > 1 && words[1] == std::to_string(pid)) {
      return words;
    }
  }
  return {};
}

const std::string header = "REQUEST  PID  UID  NODE  CPU  VALUE  LEFT";

// ---- A raise held for its --for ---------------------------------------------

struct TimedRow {
  const char* name;
  std::vector<std::string> args;  // after --service PATH
  std::vector<NodeText> during;   // every other node keeps its starting text
  std::vector<NodeText> after;
  std::chrono::milliseconds lasting;  // the longest the service holds one
  std::size_t requests = 1;
  std::vector<std::string> service_options{};
  std::string err{};  // part of standard error; "" when it must be empty
};

class TimedRequest : public ::testing::TestWithParam<TimedRow> {};

// The node holds the raise while vanto-ctl waits, vanto-ctl exits 0 once the
// request's time has run out, and the service has put the node back.
TEST_P(TimedRequest, HoldsTheNodeForItsTimeThenTheServicePutsItBack) {
  const TimedRow& row = GetParam();
  const ServiceSandbox sandbox;
  const BoostService service(sandbox, row.service_options);
  const auto started = std::chrono::steady_clock::now();
  RunningProgram ctl(vanto_ctl, service.through(row.args));
  ASSERT_TRUE(eventually([&] { return nodes_hold(sandbox, row.during); })) << ctl.err();
  expect_nodes(sandbox, row.during);
  const ProgramRun run = ctl.wait_within(run_limit);
  EXPECT_GE(std::chrono::steady_clock::now() - started, row.lasting);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  if (row.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
  }
  // One line a request, each granted.
  EXPECT_EQ(line_count(run.out), row.requests) << run.out;
  for (std::size_t id = 1; id <= row.requests; ++id) {
    EXPECT_NE(run.out.find(": granted as request " + std::to_string(id) + "\n"), std::string::npos)
        << run.out;
  }
  EXPECT_TRUE(eventually([&] { return nodes_hold(sandbox, row.after); }));
  expect_nodes(sandbox, row.after);
  EXPECT_EQ(service.ctl({"requests"}).out, header + "\n");
}

// A plain file keeps the tail of a longer text: the CPU reset's "0" over
// "50" leaves "00", the GPU's captured "60" over "90\n" leaves "60\n". A
// thread setting is granted with its hint and released with 0.
INSTANTIATE_TEST_SUITE_P(
    Service, TimedRequest,
    ::testing::Values(
        TimedRow{.name = "cpu_boost",
                 .args = {"cpu-boost", "4", "50", "--for", "1500"},
                 .during = {{Node::cpu4, "50"}},
                 .after = {{Node::cpu4, "00"}},
                 .lasting = std::chrono::milliseconds(1500)},
        TimedRow{.name = "gpu_boost",
                 .args = {"gpu-boost", "90", "--for", "1500"},
                 .during = {{Node::gpu_boost, "90\n"}},
                 .after = {{Node::gpu_boost, "60\n"}},
                 .lasting = std::chrono::milliseconds(1500)},
        TimedRow{.name = "capped_by_the_service",
                 .args = {"cpu-boost", "4", "50", "--for", "60000"},
                 .during = {{Node::cpu4, "50"}},
                 .after = {{Node::cpu4, "00"}},
                 .lasting = std::chrono::milliseconds(1000),
                 .service_options = {"--max-duration-ms", "1000"},
                 // Ended within the run limit, far below the 60000 ms asked.
                 .err = "vanto-ctl: the service holds request 1 for "},
        TimedRow{.name = "thread_setting",
                 .args = {"task-boost", "77", "--for", "1500"},
                 .during = {{Node::high_cpu_util_boost, "77 2"}},
                 .after = {{Node::high_cpu_util_boost, "77 0"}},
                 .lasting = std::chrono::milliseconds(1500)},
        TimedRow{.name = "batch_held_for_its_longest",
                 .args = {"batch", "cpu-boost 0-1 40 --for 1000", "gpu-boost 70 --for 1500"},
                 .during = {{Node::cpu0, "40"}, {Node::cpu1, "40"}, {Node::gpu_boost, "70\n"}},
                 .after = {{Node::cpu0, "00"}, {Node::cpu1, "00"}, {Node::gpu_boost, "60\n"}},
                 .lasting = std::chrono::milliseconds(1500),
                 .requests = 3}),
    RowName());

// ---- Requests held until a signal, and listed --------------------------------

struct HeldRow {
  const char* name;
  int signal;
  const char* signal_name;
};

class HeldRequest : public ::testing::TestWithParam<HeldRow> {};

// Another client's requests are listed with its pid and uid, the node by
// name, the CPU where it applies, the value and the time left; the signal
// releases the held one (exit 0) and ends a --for early.
TEST_P(HeldRequest, IsListedAndReleasedOnTheSignal) {
  const HeldRow& row = GetParam();
  const ServiceSandbox sandbox;
  const BoostService service(sandbox);
  // One after the other, so that the service numbers them in this order.
  RunningProgram held(vanto_ctl, service.through({"gpu-boost", "90"}));
  ASSERT_TRUE(eventually([&] {
    return nodes_hold(sandbox, {{Node::gpu_boost, "90\n"}});
  })) << held.err();
  RunningProgram timed(vanto_ctl, service.through({"cpu-boost", "4", "50", "--for", "20000"}));
  ASSERT_TRUE(eventually([&] { return nodes_hold(sandbox, {{Node::cpu4, "50"}}); })) << timed.err();
  // The node is written before vanto-ctl reads its answer and says so.
  ASSERT_TRUE(eventually([&] {
    return held.out().ends_with("\n") && held.err().find("holding") != std::string::npos &&
           timed.out().ends_with("\n");
  }));
  EXPECT_EQ(held.out(), "raise GPU to 90, until released: granted as request 1\n");
  EXPECT_EQ(held.err(),
            "vanto-ctl: holding request 1 until SIGINT or SIGTERM (Ctrl-C), which releases it\n");
  EXPECT_EQ(timed.out(), "raise CPU 4 boost to 50, for 20000 ms: granted as request 2\n");

  const std::string uid = std::to_string(getuid());
  const ProgramRun text = service.ctl({"requests"});
  EXPECT_EQ(text.exit_status, 0) << text.err;
  // A header and a line each, in columns: each node's name where NODE starts.
  const std::vector<std::string> lines = split(text.out, '\n');
  ASSERT_EQ(line_count(text.out), 3U) << text.out;
  EXPECT_EQ(words_of(lines[0]), words_of(header));
  for (const std::string& line : {lines[1], lines[2]}) {
    EXPECT_EQ(line.find("_boost"), lines[0].find("NODE") + 3) << text.out;
  }
  EXPECT_EQ(listed_words(text.out, held.pid()),
            (std::vector<std::string>{"1", std::to_string(held.pid()), uid, "gpu_boost", "-", "90",
                                      "until", "released"}))
      << text.out;
  const std::vector<std::string> timed_words = listed_words(text.out, timed.pid());
  ASSERT_EQ(timed_words.size(), 8U) << text.out;
  EXPECT_EQ(
      std::vector(timed_words.begin(), timed_words.begin() + 6),
      (std::vector<std::string>{"2", std::to_string(timed.pid()), uid, "cpu_boost", "4", "50"}));
  EXPECT_LE(std::stoul(timed_words[6]), 20000U);
  EXPECT_GT(std::stoul(timed_words[6]), 0U);
  EXPECT_EQ(timed_words[7], "ms");

  const ProgramRun json = service.ctl({"requests", "--json"});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document.at("service"), service.socket());
  ASSERT_EQ(document.at("requests").size(), 2U) << json.out;
  for (const nlohmann::json& entry : document.at("requests")) {
    const bool is_held = entry.at("pid") == held.pid();
    EXPECT_EQ(entry.at("uid"), getuid());
    EXPECT_EQ(entry.at("request"), is_held ? 1 : 2);
    EXPECT_EQ(entry.at("node"), is_held ? "gpu_boost" : "cpu_boost");
    EXPECT_EQ(entry.at("code"), is_held ? 148 : 38);
    EXPECT_EQ(entry.at("cpu"), is_held ? nlohmann::json() : nlohmann::json(4));
    EXPECT_EQ(entry.at("value"), is_held ? 90 : 50);
    if (is_held) {
      EXPECT_TRUE(entry.at("remaining_ms").is_null()) << json.out;
    } else {
      EXPECT_LE(entry.at("remaining_ms"), 20000) << json.out;
    }
  }

  kill(held.pid(), row.signal);
  const ProgramRun released = held.wait_within(run_limit);
  EXPECT_EQ(released.exit_status, 0) << released.err;
  EXPECT_EQ(released.out,
            "raise GPU to 90, until released: granted as request 1\nrequest 1 released\n");
  EXPECT_TRUE(eventually([&] { return nodes_hold(sandbox, {{Node::gpu_boost, "60\n"}}); }));
  expect_nodes(sandbox, {{Node::cpu4, "50"}});

  kill(timed.pid(), row.signal);
  const ProgramRun ended = timed.wait_within(run_limit);
  EXPECT_EQ(ended.exit_status, 0) << ended.err;
  EXPECT_EQ(ended.err,
            std::string("vanto-ctl: ") + row.signal_name + ": ending request 2 before its time\n");
  EXPECT_TRUE(eventually([&] { return nodes_hold(sandbox, {{Node::cpu4, "00"}}); }));
  expect_nodes(sandbox, {{Node::cpu4, "00"}});
  EXPECT_EQ(service.ctl({"requests"}).out, header + "\n");
}

INSTANTIATE_TEST_SUITE_P(Service, HeldRequest,
                         ::testing::Values(HeldRow{"sigint", SIGINT, "SIGINT"},
                                           HeldRow{"sigterm", SIGTERM, "SIGTERM"}),
                         RowName());

// A service that goes away takes the held request with it: the release at the
// signal says the connection is gone, and the run exits 1.
TEST(ServiceGone, TheReleaseSaysSoAndTheRunExitsWithOne) {
  const ServiceSandbox sandbox;
  BoostService service(sandbox);
  RunningProgram held(vanto_ctl, service.through({"gpu-boost", "90"}));
  ASSERT_TRUE(eventually([&] { return held.err().find("holding") != std::string::npos; }))
      << held.err();
  EXPECT_EQ(service.stop(), 0);
  expect_nodes(sandbox, {});
  kill(held.pid(), SIGINT);
  const ProgramRun run = held.wait_within(run_limit);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "raise GPU to 90, until released: granted as request 1\n");
  EXPECT_NE(
      run.err.find("release of request 1: failed: EPIPE: the connection to the service is gone\n"),
      std::string::npos)
      << run.err;
}

// ---- Refusals ----------------------------------------------------------------

struct RefusalRow {
  const char* name;
  std::vector<std::string> args;  // after --service PATH
  std::vector<std::string> said;  // parts of standard error
  std::vector<NodeText> after{};  // every other node keeps its starting text
  bool service_running = true;
};

class Refusal : public ::testing::TestWithParam<RefusalRow> {};

// Exit status 1 with the service's reason in the client header's words, and
// no request left behind: what the run was granted before ends with it.
TEST_P(Refusal, ExitsWithOneAndLeavesNoRequest) {
  const RefusalRow& row = GetParam();
  const ServiceSandbox sandbox;
  std::optional<BoostService> service;
  ProgramRun run;
  if (row.service_running) {
    service.emplace(sandbox);
    run = service->ctl(row.args);
  } else {
    std::vector<std::string> args{"--service", (sandbox.root() / "no-socket").string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    run = run_program(vanto_ctl, args);
  }
  EXPECT_EQ(run.exit_status, 1) << run.err;
  for (const std::string& said : row.said) {
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  }
  EXPECT_TRUE(eventually([&] { return nodes_hold(sandbox, row.after); }));
  expect_nodes(sandbox, row.after);
  if (service) {
    EXPECT_EQ(service->ctl({"requests"}).out, header + "\n");
  }
}

// 33 requests: one more than a client may hold at the service's defaults.
const std::vector<std::string> thirty_three_raises{
    "batch",       "cpu-boost all 50", "cpu-boost all 50", "cpu-boost all 50", "cpu-boost all 50",
    "gpu-boost 90"};

INSTANTIATE_TEST_SUITE_P(
    Service, Refusal,
    ::testing::Values(
        RefusalRow{.name = "value_the_library_refuses",
                   .args = {"cpu-boost", "4", "-5"},
                   .said = {"raise CPU 4 boost to -5, until released: refused by the service: "
                            "EINVAL: the library would refuse the value (1 to 32767)\n"}},
        RefusalRow{.name = "more_requests_than_a_client_may_hold",
                   .args = thirty_three_raises,
                   .said = {"raise GPU to 90, until released: refused by the service: EBUSY: this "
                            "client has as many requests active as the service takes\n",
                            "vanto-ctl: ending requests 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "
                            "14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, "
                            "31, 32 with it: the requests of a run are held together\n"},
                   .after = {{Node::cpu0, "00"},
                             {Node::cpu1, "00"},
                             {Node::cpu2, "00"},
                             {Node::cpu3, "00"},
                             {Node::cpu4, "00"},
                             {Node::cpu5, "00"},
                             {Node::cpu6, "00"},
                             {Node::cpu7, "00"}}},
        RefusalRow{.name = "no_service_at_the_socket",
                   .args = {"cpu-boost", "4", "50", "--for", "100"},
                   .said = {"vanto-ctl: cannot reach the boost service at ",
                            "/no-socket: No such file or directory\n"},
                   .service_running = false},
        RefusalRow{.name = "listing_without_a_service",
                   .args = {"requests"},
                   .said = {"vanto-ctl: cannot reach the boost service at "},
                   .service_running = false}),
    RowName());

}  // namespace
}  // namespace vanto::testing
