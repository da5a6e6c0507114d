// SPDX-License-Identifier: Apache-2.0
// The benchmarks of the suite, registered in pairs of an operation and its
// baseline; each registration returns the pairs to compare.
#pragma once

#include <vector>

#include "ratio_reporter.h"
#include "requests.h"

namespace vanto::bench {

// A bare clock read: the floor of every stamp check.
inline constexpr const char* clock_read_benchmark = "gettimeofday";

// Ratio targets: what the library may add on top of its floor.
inline constexpr double request_target = 1.02;
inline constexpr double stamp_check_target = 1.08;

// apply_value for each kind of node write beside an open, write and close of
// the same bytes, and a refused request beside the clock read it costs.
std::vector<Comparison> register_apply_value_benchmarks(const NodeDirectory& nodes);

// get_tid and extract_value beside a bare gettimeofday (registered here).
std::vector<Comparison> register_stamp_check_benchmarks();

// get_sysfs_node_index and g beside a call to a function that does nothing.
std::vector<Comparison> register_pure_call_benchmarks();

}  // namespace vanto::bench
