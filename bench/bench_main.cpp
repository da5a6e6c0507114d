// SPDX-License-Identifier: Apache-2.0
// The benchmark suite: every operation of the library beside its floor, and a
// request through the boost service beside the library's direct call, in one
// run, followed by the tables of ratios and rates. Exits non-zero only when the suite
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

    ServiceRig services;
    if (const std::string fault = services.check(); !fault.empty()) {
      std::cerr << "vanto_bench: " << fault << '\n';
      return 1;
    }

    std::vector<Comparison> comparisons = register_apply_value_benchmarks(nodes);
    for (auto&& more : {register_stamp_check_benchmarks(), register_pure_call_benchmarks(),
                        register_service_benchmarks(services)}) {
      comparisons.insert(comparisons.end(), more.begin(), more.end());
    }
    RatioReporter reporter(std::move(comparisons), service_rates());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The services are judged once every client has gone: nothing lost, every
    // node put back, and a clean exit on SIGTERM.
    if (const std::string fault = services.stop(); !fault.empty()) {
      std::cerr << "vanto_bench: " << fault << '\n';
      return 1;
    }
    std::cout << "services: every request ended, every node put back, exit 0 on SIGTERM\n";
    return reporter.had_errors() ? 1 : 0;
  } catch (const std::exception& error) {
    std::cerr << "vanto_bench: " << error.what() << '\n';
    return 1;
  }
}
