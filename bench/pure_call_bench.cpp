// SPDX-License-Identifier: Apache-2.0
// The two calls that touch neither clock nor node, beside calls that do
// nothing; there is no floor to hold them to but the call itself.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "call_floor.h"
#include "suite.h"
#include "zel_vanto_secure.h"

namespace vanto::bench {
namespace {

// Every code of the table and two outside it, so that no single branch is
// measured alone.
constexpr std::array<std::int16_t, 8> node_codes = {
    ZEL_VANTO_SECURE_CODE_CPU_BOOST,
    ZEL_VANTO_SECURE_CODE_GPU_BOOST,
    ZEL_VANTO_SECURE_CODE_HIGH_CPU_UTIL_BOOST,
    ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST,
    ZEL_VANTO_SECURE_CODE_NO_NODE,
    ZEL_VANTO_SECURE_CODE_THREAD_PIPELINE,
    1,
    -1,
};

struct BitFieldArgs {
  std::int32_t value;
  std::int32_t shift;
};
constexpr std::array<BitFieldArgs, 8> bit_field_args = {{
    {13, 1},
    {0x1234, 4},
    {-1, 0},
    {0, 3},
    {0x7FFF, 40},
    {6, -1},
    {0x40000000, 31},
    {1, 0},
}};

template <typename Call>
void call_over_codes(benchmark::State& state, Call call) {
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(node_codes[next]));
    next = (next + 1) % node_codes.size();
  }
}

template <typename Call>
void call_over_pairs(benchmark::State& state, Call call) {
  std::size_t next = 0;
  for (auto _ : state) {
    const BitFieldArgs& args = bit_field_args[next];
    benchmark::DoNotOptimize(call(args.value, args.shift));
    next = (next + 1) % bit_field_args.size();
  }
}

}  // namespace

std::vector<Comparison> register_pure_call_benchmarks() {
  benchmark::RegisterBenchmark("get_sysfs_node_index", [](benchmark::State& state) {
    call_over_codes(state, get_sysfs_node_index);
  });
  benchmark::RegisterBenchmark("call_floor/node_code",
                               [](benchmark::State& state) { call_over_codes(state, pass_code); });
  benchmark::RegisterBenchmark("g", [](benchmark::State& state) { call_over_pairs(state, g); });
  benchmark::RegisterBenchmark("call_floor/value_shift",
                               [](benchmark::State& state) { call_over_pairs(state, pass_pair); });
  return {
      {"get_sysfs_node_index", "call_floor/node_code", {}},
      {"g", "call_floor/value_shift", {}},
  };
}

}  // namespace vanto::bench
