// SPDX-License-Identifier: Apache-2.0
// The console report of Google Benchmark, followed by a table of each measured
// operation's time as a ratio to its baseline's, both taken from this run, and
// a table of the rates (items a second) of the benchmarks that count items.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vanto::bench {

struct Comparison {
  std::string measured;
  std::string baseline;
  std::optional<double> target;  // the ratio the operation should stay within
};

struct Rate {
  std::string benchmark;
  double target_per_second;  // the rate the benchmark should reach at least
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Comparison> comparisons, std::vector<Rate> rates = {});

  void ReportRuns(const std::vector<Run>& reports) override;
  void Finalize() override;

  // True when a benchmark stopped with an error; a timing never counts as one.
  [[nodiscard]] bool had_errors() const { return had_errors_; }

 private:
  struct Timing {
    double real_ns = 0;
    double items_per_second = 0;
    bool from_median = false;
  };

  void report_rates(std::ostream& out, bool medians) const;

  std::vector<Comparison> comparisons_;
  std::vector<Rate> rates_;
  std::map<std::string, Timing> timings_;
  bool had_errors_ = false;
};

}  // namespace vanto::bench
