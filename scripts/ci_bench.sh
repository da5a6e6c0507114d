#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmark suite and runs it once, briefly, so that it keeps
# building and running. Timings are printed, never judged: this fails only
# when the suite cannot build or run, or a call writes other bytes than its
# baseline does. Built as scripts/bench.sh builds it, in build/host-release.
# Usage: scripts/ci_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/host-release

cmake --preset host-release -DVANTO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target vanto_bench vanto_call_counts

"$build/bench/vanto_bench" --benchmark_min_time=0.001
"$build/bench/vanto_call_counts" cpu_boost_fresh 10
"$build/bench/vanto_call_counts" get_tid 10
echo "benchmarks: built and ran once (timings are not checked)"
