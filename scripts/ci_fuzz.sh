#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzzers (the fuzz workflow preset, in build/fuzz) and runs each
# from its committed corpus for a bounded time; a model mismatch or a sanitizer
# report fails it. Then merges what each run found into its committed corpus,
# as scripts/fuzz_merge.sh does, and checks that the merge keeps the corpus's
# coverage (the committed corpus is left as it is). Also lints the fuzzers'
# sources, which only this build compiles.
# Usage: scripts/ci_fuzz.sh [seconds per fuzzer, default 20]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
cd "$root"
source scripts/lib/stages.sh
stages_begin

scripts/install_deps.sh

build=build/fuzz
work=build/fuzz-work/ci
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Runs fuzzer $1 for $seconds from its committed corpus; new inputs go to
# $work/<fuzzer>, an input that fails to $work/artifacts.
run_fuzzer() {
  local fuzzer=$1
  rm -rf "${work:?}/$fuzzer"
  mkdir -p "$work/$fuzzer" "$work/artifacts"
  echo "$fuzzer: $seconds s from fuzz/corpus/$fuzzer; a failing input goes to $work/artifacts"
  "$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len=1024 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$fuzzer-" \
    "$work/$fuzzer" "fuzz/corpus/$fuzzer"
}

stage fuzz cmake --workflow --preset fuzz
for fuzzer in stamp_check_fuzzer bit_field_fuzzer apply_value_fuzzer service_message_fuzzer; do
  stage "$fuzzer" run_fuzzer "$fuzzer"
  stage "$fuzzer-merge" scripts/fuzz_merge.sh --check "$fuzzer" "$work/$fuzzer"
done
stage fuzz-lint scripts/lint.sh "$build" 'fuzz/*.cpp'
