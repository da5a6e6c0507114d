// SPDX-License-Identifier: Apache-2.0
#include "ratio_reporter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <utility>

namespace vanto::bench {
namespace {

// The multipliers are units per second, so the quotient rescales the run's own unit: 2.5 in
// microseconds becomes 2.5 * 1e9 / 1e6 = 2500 ns. Benchmarks registered with different units can
// then be divided by each other.
double nanoseconds_per_iteration(const benchmark::BenchmarkReporter::Run& run) {
  return run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
         benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Rounds for display only, so 1.02875 at three decimals gives "1.029"; snprintf cuts text longer
// than 31 characters instead of overrunning the array.
std::string fixed(double number, int decimals) {
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%.*f", decimals, number);
  return text.data();
}

// A benchmark that sets no item count has no such counter and yields 0, which a rate table would
// show as a missed target.
double items_per_second(const benchmark::BenchmarkReporter::Run& run) {
  const auto counter = run.counters.find("items_per_second");
  return counter == run.counters.end() ? 0 : static_cast<double>(counter->second);
}

}  // namespace

RatioReporter::RatioReporter(std::vector<Comparison> comparisons, std::vector<Rate> rates)
    : benchmark::ConsoleReporter(OO_Tabular),
      comparisons_(std::move(comparisons)),
      rates_(std::move(rates)) {}

// Keeps one timing per run name for Finalize to look up, then lets the base class print its usual
// rows. A run with an error stores nothing, so its comparison drops out of the table unless
// another run of that name succeeded.
void RatioReporter::ReportRuns(const std::vector<Run>& reports) {
  for (const Run& run : reports) {
    if (run.error_occurred) {
      had_errors_ = true;
      continue;
    }
    // The run name carries no aggregate suffix, so repetitions and their median share one key. A
    // median replaces the single runs, and from_median stops a later single run from replacing it.
    const std::string name = run.run_name.str();
    Timing& timing = timings_[name];
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
      timing = {nanoseconds_per_iteration(run), items_per_second(run), true};
    } else if (run.run_type == Run::RT_Iteration && !timing.from_median) {
      // Without repetitions there is no median: the one run stands for it.
      timing = {nanoseconds_per_iteration(run), items_per_second(run), false};
    }
  }
  ConsoleReporter::ReportRuns(reports);
}

void RatioReporter::Finalize() {
  std::ostream& out = GetOutputStream();
  // One median among the timings is enough to label both tables as medians and to turn on the
  // verdicts.
  bool medians = false;
  for (const auto& entry : timings_) {
    medians = medians || entry.second.from_median;
  }
  out << "\nRatio to baseline ("
      << (medians ? "medians over repetitions" : "single runs, too short to judge")
      << ", real time per call)\n";
  std::size_t measured_width = 10;
  std::size_t baseline_width = 9;
  for (const Comparison& comparison : comparisons_) {
    measured_width = std::max(measured_width, comparison.measured.size() + 2);
    baseline_width = std::max(baseline_width, comparison.baseline.size() + 2);
  }
  // Pads but never cuts: text as wide as its column runs into the next one, which is why name
  // widths are the longest name plus two.
  const auto column = [&out](const std::string& text, std::size_t width) {
    out << text;
    for (std::size_t i = text.size(); i < width; ++i) {
      out << ' ';
    }
  };
  column("operation", measured_width);
  column("ns", 10);
  column("baseline", baseline_width);
  column("ns", 10);
  column("ratio", 8);
  out << "target\n";
  for (const Comparison& comparison : comparisons_) {
    const auto measured = timings_.find(comparison.measured);
    const auto baseline = timings_.find(comparison.baseline);
    if (measured == timings_.end() || baseline == timings_.end()) {
      continue;  // filtered out, or stopped with an error
    }
    const double ratio = measured->second.real_ns / baseline->second.real_ns;
    column(comparison.measured, measured_width);
    column(fixed(measured->second.real_ns, 1), 10);
    column(comparison.baseline, baseline_width);
    column(fixed(baseline->second.real_ns, 1), 10);
    column(fixed(ratio, 3), 8);
    // The verdict uses the unrounded ratio: 1.1004 prints as 1.100 yet misses a target of 1.10.
    if (comparison.target) {
      out << "<= " << fixed(*comparison.target, 2);
      // One short run is too noisy to hold against a target.
      if (medians) {
        out << (ratio <= *comparison.target ? "  met" : "  missed");
      }
    } else {
      out << "-";
    }
    out << '\n';
  }
  report_rates(out, medians);
  out.flush();
  ConsoleReporter::Finalize();
}

void RatioReporter::report_rates(std::ostream& out, bool medians) const {
  bool heading = false;
  for (const Rate& rate : rates_) {
    const auto timing = timings_.find(rate.benchmark);
    if (timing == timings_.end()) {
      continue;
    }
    // The heading waits for the first rate that has a timing, so a filtered run leaves no empty
    // table.
    if (!heading) {
      out << "\nRates ("
          << (medians ? "medians over repetitions" : "single runs, too short to judge")
          << ", items a second)\n";
      heading = true;
    }
    const double per_second = timing->second.items_per_second;
    out << rate.benchmark << "  " << fixed(per_second, 0)
        << "  target >= " << fixed(rate.target_per_second, 0);
    if (medians) {
      out << (per_second >= rate.target_per_second ? "  met" : "  missed");
    }
    out << '\n';
  }
}

}  // namespace vanto::bench
