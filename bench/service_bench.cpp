// SPDX-License-Identifier: Apache-2.0
// A request's round trip through vanto-boostd beside the library's direct
// calls that write the same bytes; the service with and without tracefs; and
// 16 clients at once. An iteration is a CPU boost and its end: through the
// service a request (the node written "50", the answer read) and its release
// (the node reset), directly a fresh-stamped apply_value and its reset.
// The client and the service go where the scheduler puts them, as on a
// device, where the service is one process among its clients': that is the
// row held to its target. The round trip and the echo are measured a second
// time with the service (or the echo peer) held on the client's CPU, where no
// other CPU is woken: the share of the cross-CPU wake-up in the first rows.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fresh_stamp.h"
#include "one_cpu.h"
#include "service_rig.h"
#include "suite.h"
#include "vanto_support/model/node_codes.h"
#include "zel_vanto_client.h"
#include "zel_vanto_secure.h"

namespace vanto::bench {
namespace {

namespace code = model::code;

constexpr std::int16_t boost_cpu = 4;
constexpr std::int32_t boost_value = 50;
constexpr std::int32_t remint_interval = 256;
// Written by the boost and by the reset: "50" and "0".
constexpr std::int32_t boost_written = 2;
constexpr std::int32_t reset_written = 1;
// A request's packet: an 8-byte header and a 12-byte body.
constexpr std::size_t request_packet_size = 20;

// The clients of the 16 at once, each with a CPU of its own modulo 8.
constexpr int concurrent_clients = 16;
constexpr double concurrent_requests_target = 20'000;
constexpr const char* concurrent_benchmark = "service/clients_at_once";
constexpr const char* echo_benchmark = "seqpacket_echo/two_round_trips";
constexpr const char* echo_one_cpu_benchmark = "seqpacket_echo/two_round_trips/one_cpu";
constexpr const char* service_one_cpu_benchmark =
    "service/cpu_boost_then_release/no_tracefs/one_cpu";
constexpr const char* service_noise_control = "noise_control/service_cpu_boost_then_release";

// The library's own CPU node pointed, for the run, at the sandbox's.
void boost_and_reset_directly(benchmark::State& state, const ServiceSandbox& sandbox) {
  const std::string path = sandbox.node_path(testing::cpu_node(boost_cpu)).string();
  const char*& variable = testing::path_variable(testing::cpu_node(boost_cpu));
  const char* const own = variable;
  variable = path.c_str();
  FreshStamp stamps(boost_value, remint_interval);
  for (auto _ : state) {
    if (apply_value(stamps.next(), boost_cpu, code::cpu_boost, false) != boost_written)
        [[unlikely]] {
      stamps.renew();
      if (apply_value(stamps.next(), boost_cpu, code::cpu_boost, false) != boost_written) {
        state.SkipWithError("apply_value did not write the boost");
        break;
      }
    }
    if (apply_value(-1, boost_cpu, code::cpu_boost, false) != reset_written) [[unlikely]] {
      state.SkipWithError("apply_value did not reset the node");
      break;
    }
  }
  variable = own;
}

// Two round trips to a process that only sends each packet back, of the
// sizes of a request and of its answer.
void echo_twice(benchmark::State& state, const EchoPeer& echo) {
  const std::array<std::byte, request_packet_size> request{};
  std::array<std::byte, request_packet_size> answer{};
  for (auto _ : state) {
    for (int trip = 0; trip < 2; ++trip) {
      if (send(echo.fd(), request.data(), request.size(), 0) < 0 ||
          recv(echo.fd(), answer.data(), answer.size(), 0) <= 0) [[unlikely]] {
        state.SkipWithError("the echo peer is gone");
        return;
      }
    }
  }
}

// One request and its release; false when an answer was not the expected one.
bool boost_and_release(zel_vanto_client* client, std::int16_t cpu, std::int32_t value) {
  const std::int32_t id = zel_vanto_client_request(client, code::cpu_boost, cpu, value, 0);
  return id > 0 && zel_vanto_client_release(client, id) == 0;
}

void boost_and_release_through(benchmark::State& state, const ServiceSandbox& sandbox) {
  zel_vanto_client* const client = zel_vanto_client_open(sandbox.socket().c_str());
  if (client == nullptr) {
    state.SkipWithError("cannot connect to the service");
    return;
  }
  for (auto _ : state) {
    if (!boost_and_release(client, boost_cpu, boost_value)) [[unlikely]] {
      state.SkipWithError("the service refused a request or its release");
      break;
    }
  }
  zel_vanto_client_close(client);
}

// A measurement with its far end (the service, the echo peer) held on this
// thread's CPU.
template <typename Measure>
void on_one_cpu(benchmark::State& state, pid_t far_end, Measure measure) {
  const OneCpu one_cpu{far_end};
  if (!one_cpu.held()) {
    state.SkipWithError("cannot hold the client and its far end on one CPU");
    return;
  }
  measure(state);
  if (!one_cpu.peers_ran_there()) {
    state.SkipWithError("the far end ran on another CPU than the client's");
  }
}

// Every thread a client of its own, all at once: each request's answer and
// its release's are checked, so none is lost unseen. The items are requests,
// each with its release: two round trips.
void many_clients_through(benchmark::State& state, const ServiceSandbox& sandbox) {
  zel_vanto_client* const client = zel_vanto_client_open(sandbox.socket().c_str());
  if (client == nullptr) {
    state.SkipWithError("cannot connect to the service");
    return;
  }
  const auto cpu = static_cast<std::int16_t>(state.thread_index() % 8);
  const std::int32_t value = 1 + state.thread_index();
  for (auto _ : state) {
    if (!boost_and_release(client, cpu, value)) [[unlikely]] {
      state.SkipWithError("the service refused a request or its release");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  zel_vanto_client_close(client);
}

}  // namespace

std::vector<Comparison> register_service_benchmarks(const ServiceRig& rig) {
  std::vector<Comparison> comparisons;
  const ServiceSandbox& direct = rig.direct_sandbox();
  benchmark::RegisterBenchmark("apply_value/cpu_boost_then_reset", [&direct](
                                                                       benchmark::State& state) {
    boost_and_reset_directly(state, direct);
  })->UseRealTime();
  for (const Tracefs tracefs : {Tracefs::absent, Tracefs::off, Tracefs::on}) {
    const ServiceSandbox& sandbox = *rig.service(tracefs).sandbox;
    const std::string name = std::string("service/cpu_boost_then_release/") + tracefs_name(tracefs);
    benchmark::RegisterBenchmark(name.c_str(), [&sandbox](benchmark::State& state) {
      boost_and_release_through(state, sandbox);
    })->UseRealTime();
  }
  const EchoPeer& echo = rig.echo();
  benchmark::RegisterBenchmark(echo_benchmark, [&echo](benchmark::State& state) {
    echo_twice(state, echo);
  })->UseRealTime();
  const std::string service = "service/cpu_boost_then_release/";
  comparisons.push_back({service + tracefs_name(Tracefs::absent) + "/real_time",
                         "apply_value/cpu_boost_then_reset/real_time", service_round_trip_target});
  // What two round trips between processes cost beside the direct calls, and
  // what the service spends beyond them.
  const std::string echo_run = std::string(echo_benchmark) + "/real_time";
  comparisons.push_back({echo_run, "apply_value/cpu_boost_then_reset/real_time", {}});
  comparisons.push_back({service + tracefs_name(Tracefs::absent) + "/real_time", echo_run, {}});
  // Both again with the far end on the client's CPU.
  const MeasuredService& held = rig.one_cpu_service();
  benchmark::RegisterBenchmark(service_one_cpu_benchmark, [&held](benchmark::State& state) {
    on_one_cpu(state, held.process->pid(),
               [&held](benchmark::State& run) { boost_and_release_through(run, *held.sandbox); });
  })->UseRealTime();
  const EchoPeer& held_echo = rig.one_cpu_echo();
  benchmark::RegisterBenchmark(echo_one_cpu_benchmark, [&held_echo](benchmark::State& state) {
    on_one_cpu(state, held_echo.pid(),
               [&held_echo](benchmark::State& run) { echo_twice(run, held_echo); });
  })->UseRealTime();
  const std::string service_one_cpu_run = std::string(service_one_cpu_benchmark) + "/real_time";
  const std::string echo_one_cpu_run = std::string(echo_one_cpu_benchmark) + "/real_time";
  comparisons.push_back({service_one_cpu_run, "apply_value/cpu_boost_then_reset/real_time", {}});
  comparisons.push_back({echo_one_cpu_run, "apply_value/cpu_boost_then_reset/real_time", {}});
  comparisons.push_back({service_one_cpu_run, echo_one_cpu_run, {}});
  // The service without tracefs measured a second time: the noise against
  // which the trace's cost stands.
  const ServiceSandbox& untraced = *rig.service(Tracefs::absent).sandbox;
  benchmark::RegisterBenchmark(service_noise_control, [&untraced](benchmark::State& state) {
    boost_and_release_through(state, untraced);
  })->UseRealTime();
  comparisons.push_back({std::string(service_noise_control) + "/real_time",
                         service + tracefs_name(Tracefs::absent) + "/real_time",
                         {}});
  // What the trace costs while it is off, and while it is on, beside a
  // service that has no tracefs at all.
  for (const Tracefs tracefs : {Tracefs::off, Tracefs::on}) {
    comparisons.push_back({service + tracefs_name(tracefs) + "/real_time",
                           service + tracefs_name(Tracefs::absent) + "/real_time",
                           {}});
  }

  const ServiceSandbox& shared = *rig.service(Tracefs::absent).sandbox;
  benchmark::RegisterBenchmark(
      concurrent_benchmark,
      [&shared](benchmark::State& state) { many_clients_through(state, shared); })
      ->Threads(concurrent_clients)
      ->UseRealTime();
  return comparisons;
}

std::vector<Rate> service_rates() {
  return {{std::string(concurrent_benchmark) +
               "/real_time/threads:" + std::to_string(concurrent_clients),
           concurrent_requests_target}};
}

}  // namespace vanto::bench
