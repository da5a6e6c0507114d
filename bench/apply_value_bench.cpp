// SPDX-License-Identifier: Apache-2.0
// apply_value against its floor: each request beside an open, write and close
// of the same bytes, in the same files.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "direct_write.h"
#include "fresh_stamp.h"
#include "requests.h"
#include "suite.h"
#include "zel_vanto_secure.h"

namespace vanto::bench {
namespace {

// A request costs microseconds: a stamp re-minted every 256 calls is at most
// a few milliseconds old, and its minting costs each call a fraction of a
// nanosecond, the same on both sides.
constexpr std::int32_t remint_interval = 256;

// Threads sending the same request at once.
constexpr std::array<int, 3> thread_counts = {1, 4, 16};

template <typename Values>
void send_request(benchmark::State& state, const Request& request, Values values) {
  const std::int32_t expected = request.expected_result();
  for (auto _ : state) {
    if (apply_value(values.next(), request.cpu_index, request.node_code, request.release) !=
        expected) [[unlikely]] {
      // Only a stamp that aged past its window while the thread was held off
      // the CPU is refused; a second refusal is a fault.
      values.renew();
      if (apply_value(values.next(), request.cpu_index, request.node_code, request.release) !=
          expected) {
        state.SkipWithError("apply_value did not write the expected bytes");
        break;
      }
    }
  }
}

template <typename Values>
void write_request_directly(benchmark::State& state, const Request& request, const char* path,
                            Values values) {
  const std::int32_t expected = request.expected_result();
  for (auto _ : state) {
    benchmark::DoNotOptimize(values.next());
    if (write_directly(path, request.text) != expected) [[unlikely]] {
      state.SkipWithError("the node did not take the bytes");
      break;
    }
  }
}

void send_refused_request(benchmark::State& state) {
  const std::int32_t value = refused_request_value();
  for (auto _ : state) {
    if (apply_value(value, refused_request_cpu, ZEL_VANTO_SECURE_CODE_CPU_BOOST, false) != -1)
        [[unlikely]] {
      state.SkipWithError("the stale request was not refused");
      break;
    }
  }
}

// Runs a benchmark on one thread and on several at once, timed by the wall
// clock: every thread mints its own stamps and writes the same node.
void on_every_thread_count(benchmark::internal::Benchmark* benchmark) {
  benchmark->UseRealTime();
  for (const int threads : thread_counts) {
    benchmark->Threads(threads);
  }
}

// The values each thread sends: fresh stamps of its own, or the one value.
template <typename Values>
Values values_of(const Request& request);

template <>
FreshStamp values_of<FreshStamp>(const Request& request) {
  return {request.value, remint_interval};
}

template <>
FixedValue values_of<FixedValue>(const Request& request) {
  return FixedValue(request.stamped_value());
}

// The request and its baseline; the ratio at each thread count shows what the
// library adds when its shared state is read by many CPUs at once.
template <typename Values>
void register_request(const Request& request, const char* path,
                      std::vector<Comparison>& comparisons) {
  const std::string measured = std::string("apply_value/") + request.name;
  const std::string baseline = std::string("direct_write/") + request.name;
  on_every_thread_count(
      benchmark::RegisterBenchmark(measured.c_str(), [&request](benchmark::State& state) {
        send_request(state, request, values_of<Values>(request));
      }));
  on_every_thread_count(
      benchmark::RegisterBenchmark(baseline.c_str(), [&request, path](benchmark::State& state) {
        write_request_directly(state, request, path, values_of<Values>(request));
      }));
  for (const int threads : thread_counts) {
    const std::string run = "/real_time/threads:" + std::to_string(threads);
    comparisons.push_back({measured + run, baseline + run, request_target});
  }
}

}  // namespace

std::vector<Comparison> register_apply_value_benchmarks(const NodeDirectory& nodes) {
  std::vector<Comparison> comparisons;
  for (const Request& request : writing_requests()) {
    const char* const path = nodes.path(request.node).c_str();
    if (request.stamp == Stamp::fresh) {
      register_request<FreshStamp>(request, path, comparisons);
    } else {
      register_request<FixedValue>(request, path, comparisons);
    }
  }
  // A refusal makes no system call: its floor is the clock read that decides
  // it, and the request's dispatch is all the library adds. No target: the
  // request targets are set against the system calls of a write.
  benchmark::RegisterBenchmark("apply_value/refused_stale", send_refused_request);
  comparisons.push_back({"apply_value/refused_stale", clock_read_benchmark, {}});

  // The baseline of one request measured twice: the ratio the suite reports
  // when nothing differs, the noise against which the other ratios stand.
  const Request& control = writing_requests().front();
  const char* const control_path = nodes.path(control.node).c_str();
  const std::string control_name = std::string("noise_control/") + control.name;
  on_every_thread_count(benchmark::RegisterBenchmark(
      control_name.c_str(), [&control, control_path](benchmark::State& state) {
        write_request_directly(state, control, control_path,
                               FreshStamp(control.value, remint_interval));
      }));
  for (const int threads : thread_counts) {
    const std::string run = "/real_time/threads:" + std::to_string(threads);
    comparisons.push_back(
        {control_name + run, std::string("direct_write/") + control.name + run, {}});
  }
  return comparisons;
}

}  // namespace vanto::bench
