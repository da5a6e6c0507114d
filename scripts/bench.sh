#!/usr/bin/env bash
# Builds the benchmark suite and runs it: every operation of the library beside
# its floor, repetitions of all of them shuffled together so that drift in the
# machine affects each operation and its baseline alike, then the table of
# ratios of medians. Runs pinned to one CPU when taskset is there.
# Usage: scripts/bench.sh [Google Benchmark flags...]
#   e.g. scripts/bench.sh --benchmark_filter=get_tid --benchmark_repetitions=50
# The build directory is build/bench, or $VANTO_BENCH_BUILD.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTO_BENCH_BUILD:-"$root/build/bench"}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTO_BUILD_BENCHMARKS=ON >/dev/null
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
