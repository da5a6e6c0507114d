#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Instructions per call, counted by callgrind, of apply_value for each request
# beside an open, write and close of the same bytes, and of get_tid beside a
# bare gettimeofday. Each figure is the difference between two runs of
# different lengths divided by the difference in calls, so that one-off work
# (loading, the GPU capture, the first binding of a symbol) drops out.
# Counts are of user-space instructions: the kernel's side of a system call is
# not seen, and under valgrind gettimeofday is a system call, not the vDSO.
# Built as scripts/bench.sh builds it: the host-release preset.
# Usage: scripts/bench_instructions.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/host-release
driver="$build/bench/vanto_call_counts"
short=200
long=2200

command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
cmake --preset host-release -DVANTO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target vanto_call_counts >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Instructions collected inside functions matching $2 while the driver makes $3
# calls of operation $1.
collected() {
  local out="$scratch/callgrind.out"
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$2" \
    "$driver" "$1" "$3" >/dev/null 2>"$scratch/valgrind.log" || {
    cat "$scratch/valgrind.log" >&2
    exit 1
  }
  sed -n 's/^summary: *//p' "$out"
}

per_call() {
  local few many
  few=$(collected "$1" "$2" "$short")
  many=$(collected "$1" "$2" "$long")
  echo $(((many - few) / (long - short)))
}

printf '%-26s %12s %14s %10s\n' "request" "apply_value" "direct write" "added"
for request in cpu_boost_fresh cpu_reset gpu_boost_fresh gpu_restore \
  high_cpu_util_granted high_cpu_util_released low_latency_granted low_latency_released \
  pipeline_granted pipeline_released; do
  library=$(per_call "$request" apply_value)
  floor=$(per_call "$request" 'vanto::bench::write_directly*')
  printf '%-26s %12d %14d %10d\n' "$request" "$library" "$floor" $((library - floor))
done

clock=$(per_call gettimeofday '*gettimeofday*')
refused=$(per_call refused_stale apply_value)
printf '%-26s %12d %14d %10d\n' "refused_stale" "$refused" "$clock" $((refused - clock))
printf '\n%-26s %12s %14s %10s\n' "check" "library" "gettimeofday" "added"
stamp=$(per_call get_tid get_tid)
printf '%-26s %12d %14d %10d\n' "get_tid" "$stamp" "$clock" $((stamp - clock))
