#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzzers with Clang and runs each from its committed corpus for a
# bounded time; a model mismatch or a sanitizer report fails it. Also lints the
# fuzzers' sources, which only this build compiles.
# Usage: scripts/ci_fuzz.sh [seconds per fuzzer, default 20] [build directory]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${2:-"$root/build/fuzz"}

"$root/scripts/install_deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DVANTO_WARNINGS_AS_ERRORS=ON -DVANTO_BUILD_FUZZERS=ON -DVANTO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

for fuzzer in stamp_check_fuzzer bit_field_fuzzer apply_value_fuzzer; do
  echo "== ${fuzzer}: ${seconds} s"
  # New inputs go to a scratch directory; the committed corpus only seeds.
  scratch=$(mktemp -d)
  mkdir -p "$build/artifacts"
  status=0
  "$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len=1024 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/${fuzzer}-" \
    "$scratch" "$root/fuzz/corpus/$fuzzer" >"$build/$fuzzer.log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -E "^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units)" "$build/$fuzzer.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/$fuzzer.log"
    echo "${fuzzer} failed; the input is in $build/artifacts" >&2
    exit 1
  fi
done

mapfile -t units < <(cd "$root" && git ls-files 'fuzz/*.cpp')
run-clang-tidy -quiet -p "$build" "${units[@]/#/$root/}" >"$build/clang-tidy.log" 2>&1 || {
  grep -E "(error|warning):" "$build/clang-tidy.log" | sort -u
  echo "clang-tidy: findings in the fuzzers, above" >&2
  exit 1
}
echo "clang-tidy: ${#units[@]} fuzzer files clean"
