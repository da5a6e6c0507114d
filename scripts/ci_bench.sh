#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmark suite and runs it once, briefly, so that it keeps
# building and running. Timings are printed, never judged: this fails only
# when the suite cannot build or run, or a call writes other bytes than its
# baseline does. Built as scripts/bench.sh builds it: the bench workflow
# preset, in build/bench.
# Usage: scripts/ci_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/stages.sh
stages_begin

run_once() {
  build/bench/bench/vanto_bench --benchmark_min_time=0.001
  build/bench/bench/vanto_call_counts cpu_boost_fresh 10
  build/bench/bench/vanto_call_counts get_tid 10
  # The service's wake-up windows, a fifth of a second each instead of ten.
  build/bench/bench/vanto_service_load --seconds 0.2
  echo "benchmarks: built and ran once (timings are not checked)"
}

stage bench cmake --workflow --preset bench
stage bench-run run_once
# The instruction table of docs/performance.md lists what the script counts.
stage bench-instructions scripts/bench_instructions.sh --check-doc
