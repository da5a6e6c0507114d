// SPDX-License-Identifier: Apache-2.0
// The console report of Google Benchmark, followed by a table of each measured
// operation's time as a ratio to its baseline's, both taken from this run.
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

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Comparison> comparisons);

  void ReportRuns(const std::vector<Run>& reports) override;
  void Finalize() override;

  // True when a benchmark stopped with an error; a timing never counts as one.
  [[nodiscard]] bool had_errors() const { return had_errors_; }

 private:
  struct Timing {
    double real_ns = 0;
    bool from_median = false;
  };

  std::vector<Comparison> comparisons_;
  std::map<std::string, Timing> timings_;
  bool had_errors_ = false;
};

}  // namespace vanto::bench
