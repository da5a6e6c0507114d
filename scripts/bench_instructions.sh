#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Instructions per call, counted by callgrind, of apply_value for each request
# beside an open, write and close of the same bytes, and of get_tid beside a
# bare gettimeofday. Each figure is the difference between two runs of
# different lengths divided by the difference in calls, so that one-off work
# (loading, the GPU capture, the first binding of a symbol) drops out.
# Counts are of user-space instructions: the kernel's side of a system call is
# not seen, and under valgrind gettimeofday is a system call, not the vDSO.
# The requests are those the benchmark suite measures against a direct write.
# Built as scripts/bench.sh builds it: the bench workflow preset, in build/bench.
#
# Usage: scripts/bench_instructions.sh [--markdown | --update-doc | --check-doc]
#   (none)        the counts as a plain table
#   --markdown    the counts as the Markdown table of docs/performance.md
#   --update-doc  rewrites that table, between its two marker lines, with the counts
#   --check-doc   fails unless that table has the rows and columns the script
#                 prints; the counts depend on the toolchain and are not compared
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/stages.sh

mode=${1:-plain}
case "$mode" in
  plain | --markdown | --update-doc | --check-doc) ;;
  *)
    echo "usage: bench_instructions.sh [--markdown | --update-doc | --check-doc]" >&2
    exit 2
    ;;
esac
doc=docs/performance.md
begin_marker='<!-- instruction table: written by scripts/bench_instructions.sh --update-doc -->'
end_marker='<!-- end of the instruction table -->'

command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
quiet_workflow bench
driver=build/bench/bench/vanto_call_counts
suite=build/bench/bench/vanto_bench
short=200
long=2200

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

# Rows of "name library floor floor-name": each request against its direct
# write, then the stale stamp's refusal and get_tid against the clock read.
rows() {
  local request clock requests
  mapfile -t requests < <("$suite" --benchmark_list_tests |
    sed -nE 's|^direct_write/([^/]+)/.*|\1|p' | awk '!seen[$0]++')
  for request in "${requests[@]}"; do
    echo "$request $(per_call "$request" apply_value) $(per_call "$request" 'vanto::bench::write_directly*') write"
  done
  clock=$(per_call gettimeofday '*gettimeofday*')
  echo "refused_stale $(per_call refused_stale apply_value) $clock gettimeofday"
  echo "get_tid $(per_call get_tid get_tid) $clock gettimeofday"
}

plain_table() {
  local name library floor kind
  printf '%-26s %8s %8s %8s  %s\n' "call" "library" "floor" "added" "the floor is"
  while read -r name library floor kind; do
    [ "$kind" != write ] || kind="direct write"
    printf '%-26s %8d %8d %8d  %s\n' "$name" "$library" "$floor" $((library - floor)) "$kind"
  done
}

markdown_table() {
  local name library floor kind
  echo '| call | library | floor | added |'
  echo '|---|---|---|---|'
  while read -r name library floor kind; do
    if [ "$kind" = write ]; then
      printf '| `%s` | %d | %d (direct write) | %d |\n' "$name" "$library" "$floor" $((library - floor))
    else
      printf '| `%s` | %d | %d (`%s`) | %d |\n' "$name" "$library" "$floor" "$kind" $((library - floor))
    fi
  done
}

# The lines of the document's table, between the markers.
doc_table() {
  awk -v begin="$begin_marker" -v end="$end_marker" \
    '$0 == end { inside = 0 } inside { print } $0 == begin { inside = 1; found = 1 } END { exit !found }' "$doc"
}

# A table with every count replaced by N: what --check-doc compares.
without_counts() { sed -E 's/\| [0-9]+ /| N /g; s/\| [0-9]+ \(/| N (/g'; }

case "$mode" in
  plain) rows | plain_table ;;
  --markdown) rows | markdown_table ;;
  --update-doc)
    doc_table >/dev/null || { echo "$doc has no line: $begin_marker" >&2; exit 1; }
    rows | markdown_table >"$scratch/table.md"
    awk -v begin="$begin_marker" -v end="$end_marker" -v table="$scratch/table.md" '
      $0 == begin { print; while ((getline line < table) > 0) print line; skipping = 1; next }
      $0 == end { skipping = 0 }
      !skipping { print }' "$doc" >"$scratch/doc.md"
    cp "$scratch/doc.md" "$doc"
    echo "$doc: the instruction table rewritten"
    ;;
  --check-doc)
    doc_table >"$scratch/documented.md" || { echo "$doc has no line: $begin_marker" >&2; exit 1; }
    rows | markdown_table >"$scratch/measured.md"
    if ! diff -u <(without_counts <"$scratch/documented.md") <(without_counts <"$scratch/measured.md"); then
      echo "$doc: the instruction table has other rows than the script prints;" \
        "rewrite it with scripts/bench_instructions.sh --update-doc" >&2
      exit 1
    fi
    echo "$doc: the instruction table has the rows the script prints (counts not compared)"
    ;;
esac
