#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Merges the inputs of working corpora (from longer runs of a fuzzer) into its
# committed corpus, fuzz/corpus/FUZZER: libFuzzer's merge of the committed
# inputs and the new ones into an empty directory keeps the smallest set that
# covers every feature of them all, so the committed corpus never loses
# coverage. The result replaces the committed corpus only when its coverage
# (edges and features, as the fuzzer counts them running the corpus) is at
# least the committed one's; with --check it is compared and thrown away.
# The fuzzer is built by the fuzz workflow preset, in build/fuzz.
# Usage: scripts/fuzz_merge.sh [--check] FUZZER WORKING_CORPUS...
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/stages.sh

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
fuzzer=${1:?usage: fuzz_merge.sh [--check] FUZZER WORKING_CORPUS...}
shift
[ $# -gt 0 ] || { echo "usage: fuzz_merge.sh [--check] FUZZER WORKING_CORPUS..." >&2; exit 2; }
program="build/fuzz/fuzz/$fuzzer"
committed="fuzz/corpus/$fuzzer"
[ -d "$committed" ] || { echo "fuzz_merge.sh: no committed corpus $committed" >&2; exit 2; }

quiet_workflow fuzz
mkdir -p build/fuzz-work
merged=$(mktemp -d "build/fuzz-work/merge-$fuzzer.XXXXXX")
trap 'rm -rf "$merged"' EXIT

# The inputs as ci_fuzz.sh runs them: up to 1024 bytes.
"$program" -merge=1 -max_len=1024 "$merged" "$committed" "$@" >"$merged.log" 2>&1 || {
  tail -n 30 "$merged.log" >&2
  exit 1
}
rm -f "$merged.log"

# "edges features" that the fuzzer reaches running the corpus in directory $1.
coverage() {
  "$program" -runs=0 -max_len=1024 "$1" 2>&1 |
    sed -nE 's/^#[0-9]+[[:space:]]+INITED cov: ([0-9]+) ft: ([0-9]+).*/\1 \2/p'
}
read -r committed_edges committed_features < <(coverage "$committed")
read -r merged_edges merged_features < <(coverage "$merged")
summary() { printf '%d files, %d edges, %d features' "$(find "$1" -type f | wc -l)" "$2" "$3"; }
echo "$committed: $(summary "$committed" "$committed_edges" "$committed_features")"
echo "merged with $*: $(summary "$merged" "$merged_edges" "$merged_features")"
if [ "$merged_edges" -lt "$committed_edges" ] || [ "$merged_features" -lt "$committed_features" ]; then
  echo "fuzz_merge.sh: the merge covers less than $committed; it is left as it is" >&2
  exit 1
fi
if [ "$check" -eq 1 ]; then
  echo "the merge keeps the coverage of $committed (not written: --check)"
  exit 0
fi
find "$committed" -type f -delete
cp "$merged"/* "$committed"/
echo "$committed now holds the merge; commit it"
