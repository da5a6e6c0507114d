// SPDX-License-Identifier: Apache-2.0
// The benchmarks of the suite, registered in pairs of an operation and its
// baseline; each registration returns the pairs to compare.
#pragma once

#include <vector>

#include "ratio_reporter.h"
#include "requests.h"
#include "service_rig.h"

namespace vanto::bench {

// A bare clock read: the floor of every stamp check.
inline constexpr const char* clock_read_benchmark = "gettimeofday";

// Ratio targets: what the library may add on top of its floor.
inline constexpr double request_target = 1.02;
inline constexpr double stamp_check_target = 1.08;
// A request through the boost service beside the library's direct call.
inline constexpr double service_round_trip_target = 3.0;

// apply_value for each kind of node write beside an open, write and close of
// the same bytes, and a refused request beside the clock read it costs.
std::vector<Comparison> register_apply_value_benchmarks(const NodeDirectory& nodes);

// get_tid and extract_value beside a bare gettimeofday (registered here).
std::vector<Comparison> register_stamp_check_benchmarks();

// get_sysfs_node_index and g beside a call to a function that does nothing.
std::vector<Comparison> register_pure_call_benchmarks();

// A request through the boost service beside the library's direct calls, the
// service under each state of the trace, and 16 clients at once.
std::vector<Comparison> register_service_benchmarks(const ServiceRig& rig);
// The rates those benchmarks are held to: requests a second of 16 clients.
std::vector<Rate> service_rates();

}  // namespace vanto::bench
