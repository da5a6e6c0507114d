// SPDX-License-Identifier: Apache-2.0
// The benchmark suite: every operation of the library beside its floor, in one
// run, followed by the table of ratios. Exits non-zero only when the suite
// cannot run or a call misbehaves, never because of a timing.
#include <benchmark/benchmark.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "requests.h"
#include "suite.h"

int main(int argc, char** argv) {
  using namespace vanto::bench;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  try {
    const NodeDirectory nodes{std::string(gpu_node_text)};
    if (const std::string fault = check_requests(nodes); !fault.empty()) {
      std::cerr << "vanto_bench: " << fault << '\n';
      return 1;
    }
    std::cout << "node files in " << nodes.dir().string() << '\n';

    std::vector<Comparison> comparisons = register_apply_value_benchmarks(nodes);
    for (auto&& more : {register_stamp_check_benchmarks(), register_pure_call_benchmarks()}) {
      comparisons.insert(comparisons.end(), more.begin(), more.end());
    }
    RatioReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.had_errors() ? 1 : 0;
  } catch (const std::exception& error) {
    std::cerr << "vanto_bench: " << error.what() << '\n';
    return 1;
  }
}
