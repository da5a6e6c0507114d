#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmark suite and runs it: every operation of the library beside
# its floor, repetitions of all of them shuffled together so that drift in the
# machine affects each operation and its baseline alike, then the table of
# ratios of medians. The requests run on 1, 4 and 16 threads at once, so the
# suite is pinned (when taskset is there) to as many CPUs as that, or to all of
# a smaller machine's.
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
  cpus=$(nproc)
  width=$((cpus < 16 ? cpus : 16))
  pin=(taskset -c "$((cpus - width))-$((cpus - 1))")
fi
exec "${pin[@]}" "$build/bench/vanto_bench" \
  --benchmark_repetitions=100 \
  --benchmark_min_time=0.005 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  "$@"
