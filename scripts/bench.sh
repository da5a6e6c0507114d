#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmark suite and runs it: every operation of the library beside
# its floor, repetitions of all of them shuffled together so that drift in the
# machine affects each operation and its baseline alike, then the table of
# ratios of medians. Runs pinned to one CPU when taskset is there.
# The library is measured as the host-release preset builds it, hardening and
# all, in build/host-release.
# Usage: scripts/bench.sh [Google Benchmark flags...]
#   e.g. scripts/bench.sh --benchmark_filter=get_tid --benchmark_repetitions=50
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/host-release

cmake --preset host-release -DVANTO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target vanto_bench >/dev/null

pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "$(($(nproc) - 1))")
fi
exec "${pin[@]}" "$build/bench/vanto_bench" \
  --benchmark_repetitions=100 \
  --benchmark_min_time=0.005 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  "$@"
