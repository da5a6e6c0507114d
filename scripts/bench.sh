#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmark suite and runs it: every operation of the library beside
# its floor, and a request through the boost service beside the library's
# direct call, repetitions of all of them shuffled together so that drift in
# the machine affects each operation and its baseline alike, then the tables
# of ratios of medians and of rates; then the service's wake-ups and memory
# (vanto_service_load, about 25 s). The requests run on 1, 4 and 16 threads at
# once, so the suite is pinned (when taskset is there) to as many of the CPUs
# it was started on as that, or to all of them when they are fewer.
# The library is measured as the host-release preset builds it, hardening and
# all: the bench workflow preset builds it so, in build/bench.
# Ends with what a target's "met" and "missed" mean: a miss is reported, and
# never fails the run.
# Usage: scripts/bench.sh [Google Benchmark flags...]
#   A filter must keep the baselines of what it selects, or the table of ratios
#   has nothing to show, e.g. get_tid and the clock read it is held to:
#   scripts/bench.sh --benchmark_filter='get_tid|gettimeofday' --benchmark_repetitions=50
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/stages.sh

quiet_workflow bench

# The CPUs this process may run on, from its affinity list ("0-3,8,10-11").
allowed_cpus() {
  local list part cpu
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  IFS=, read -ra parts <<<"$list"
  for part in "${parts[@]}"; do
    for ((cpu = ${part%-*}; cpu <= ${part#*-}; cpu++)); do
      echo "$cpu"
    done
  done
}

pin=()
if command -v taskset >/dev/null; then
  mapfile -t cpus < <(allowed_cpus)
  width=$((${#cpus[@]} < 16 ? ${#cpus[@]} : 16))
  chosen=$(IFS=,; echo "${cpus[*]: -$width}")
  echo "vanto_bench pinned to CPUs $chosen"
  pin=(taskset -c "$chosen")
fi
status=0
"${pin[@]}" build/bench/bench/vanto_bench \
  --benchmark_repetitions=100 \
  --benchmark_min_time=0.005 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  "$@" || status=$?
# The boost service's wake-ups over two windows of 10 s, and its memory.
"${pin[@]}" build/bench/bench/vanto_service_load || status=$?
cat <<'TEXT'

A row's target is the ratio to its baseline that the call is meant to stay
within; "met" or "missed" says whether this run's median ratio did. A miss is
a measurement, not a failure, and the script still exits 0: on a busy or
unpinned machine one run's medians drift. Run it again on a quiet machine; a
miss that stays is a slowdown of that call to look into (docs/performance.md
says what each call costs beside its floor, and why).
TEXT
exit "$status"
