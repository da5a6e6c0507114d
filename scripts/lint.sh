#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Formatting and static analysis of the project's own sources.
# Usage: scripts/lint.sh BUILD_DIR [PATHSPEC...]
#   BUILD_DIR  a build directory with compile_commands.json
#   PATHSPEC   only clang-tidy, over the files git lists for these pathspecs
#              that BUILD_DIR compiles (the fuzzers' sources, which only the
#              fuzz build compiles)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: lint.sh BUILD_DIR [PATHSPEC...]}" && pwd)
shift
cd "$root"

# The whole project's licences and formatting; clang-tidy follows.
whole_project_checks() {
  # Every file of code, build or script names its licence in its first lines
  # (JSON files, TEST_MAPPING among them, cannot carry a comment):
  # Apache-2.0, except the kernel code in kernel/, the only folder whose files
  # carry GPL-2.0.
  licensed=$(git ls-files ':!:*.md' ':!:*.json' ':!:TEST_MAPPING' ':!:*.xml' ':!:.gitignore' ':!:LICENSE' \
    ':!:kernel/COPYING' ':!:fuzz/corpus/*')
  licence_faults=()
  while IFS= read -r file; do
    licence=Apache-2.0
    [[ "$file" == kernel/* ]] && licence=GPL-2.0
    head -n 3 "$file" | grep -qE "SPDX-License-Identifier: $licence( |\$)" ||
      licence_faults+=("$file: needs SPDX-License-Identifier: $licence")
  done <<<"$licensed"
  if [ ${#licence_faults[@]} -gt 0 ]; then
    printf '%s\n' "${licence_faults[@]}" >&2
    echo "licences: files above" >&2
    exit 1
  fi
  echo "licences: every file names its own"

  # The kernel code keeps the kernel's own style.
  mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' ':!:kernel/*')
  clang-format --dry-run --Werror "${sources[@]}"
  echo "clang-format: ${#sources[@]} files formatted"

  # bpfmt prints the reformatting it would make and exits 0 either way.
  bp_diff=$(bpfmt -s -d Android.bp)
  if [ -n "$bp_diff" ]; then
    echo "$bp_diff"
    echo "bpfmt: Android.bp is not formatted; run bpfmt -s -w Android.bp" >&2
    exit 1
  fi
  echo "bpfmt: Android.bp formatted"
}

if [ $# -eq 0 ]; then
  whole_project_checks
  set -- 'src/*.cpp' 'client/*.cpp' 'service/*.cpp' 'support/*.cpp' 'tests/*.cpp' 'tests/*.c' 'bench/*.cpp' 'device/*.cpp'
fi

mapfile -t units < <(git ls-files "$@")
# The compile commands clang-tidy reads: one per file (a file that several
# targets compile is analysed once, not once for each of its commands, again
# for each), and without the test programs' precompiled headers, so that each
# file is analysed as it is written and one that leans on them for an include
# it lacks fails here.
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
python3 - "$build/compile_commands.json" "$database/compile_commands.json" <<'PYTHON'
import json, shlex, sys

def without_precompiled_headers(words):
    kept = []
    skip = 0
    for index, word in enumerate(words):
        if skip:
            skip -= 1
            continue
        # gcc: -Winvalid-pch -include DIR/cmake_pch.hxx; clang: the same
        # through -Xclang, with -include-pch DIR/cmake_pch.hxx.pch.
        following = words[index + 1:index + 4]
        if word == "-Winvalid-pch":
            continue
        if word == "-include" and following and "cmake_pch" in following[0]:
            skip = 1
            continue
        if (word == "-Xclang" and len(following) >= 3 and following[0] in ("-include", "-include-pch")
                and following[1] == "-Xclang" and "cmake_pch" in following[2]):
            skip = 3
            continue
        kept.append(word)
    return kept

seen = set()
commands = []
for entry in json.load(open(sys.argv[1])):
    if entry["file"] in seen:
        continue
    seen.add(entry["file"])
    words = entry.pop("arguments", None) or shlex.split(entry.pop("command"))
    entry["arguments"] = without_precompiled_headers(words)
    commands.append(entry)
json.dump(commands, open(sys.argv[2], "w"), indent=1)
PYTHON
# The files clang-tidy reads: those of the units that this build compiles.
analysed=$(printf '%s\n' "${units[@]/#/$root/}" |
  python3 -c 'import json, sys
built = {entry["file"] for entry in json.load(open(sys.argv[1]))}
print(sum(1 for line in sys.stdin if line.strip() in built))' "$database/compile_commands.json")
# Some checks are other checks under a second name, with the same options:
# they run the same matchers again and report the same findings under both.
# Each runs once, under its own name. (The aliases whose options differ from
# their check's, cert-dcl16-c, cert-err33-c, cert-oop54-cpp, cert-str34-c and
# cppcoreguidelines-explicit-virtual-functions, find other things, and run.)
aliases=(
  cert-dcl37-c cert-dcl51-cpp          # bugprone-reserved-identifier
  cert-con36-c cert-con54-cpp          # bugprone-spuriously-wake-up-functions
  cert-exp42-c cert-flp37-c            # bugprone-suspicious-memory-comparison
  cert-err09-cpp cert-err61-cpp        # misc-throw-by-value-catch-by-reference
  cert-dcl03-c                         # misc-static-assert
  cert-dcl54-cpp                       # misc-new-delete-overloads
  cert-fio38-c                         # misc-non-copyable-objects
  cert-msc30-c                         # cert-msc50-cpp
  cert-msc32-c                         # cert-msc51-cpp
  cert-oop11-cpp                       # performance-move-constructor-init
  cert-pos44-c                         # bugprone-bad-signal-to-kill-thread
  cert-pos47-c                         # concurrency-thread-canceltype-asynchronous
  cert-sig30-c                         # bugprone-signal-handler
  bugprone-narrowing-conversions       # cppcoreguidelines-narrowing-conversions
  cppcoreguidelines-c-copy-assignment-signature # misc-unconventional-assign-operator
)
once_each=$(printf -- '-%s,' "${aliases[@]}")
echo "... clang-tidy: $analysed files, ${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} at a time"
# gcc builds pass -ftrivial-auto-var-init=zero, which clang 14 accepts only
# with an acknowledgement. run-clang-tidy prints each file's command line as
# that file is done, which counts how far it is.
# The static analyzer (clang-analyzer-*), which takes most of the time, reads
# the code that ships and the support the tests share; the tests' and the
# benchmarks' own files, which every sanitizer build runs, get every other check.
shipped=() exercised=()
for unit in "${units[@]}"; do
  case "$unit" in
    tests/* | bench/*) exercised+=("$root/$unit") ;;
    *) shipped+=("$root/$unit") ;;
  esac
done
tidy() {
  local checks=$1
  shift
  [ $# -eq 0 ] && return 0
  run-clang-tidy -quiet -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" -p "$database" -checks="$checks" \
    -extra-arg=-enable-trivial-auto-var-init-zero-knowing-it-will-be-removed-from-clang "$@"
}
status=0
{
  tidy "${once_each%,}" "${shipped[@]}" && tidy "${once_each}-clang-analyzer-*" "${exercised[@]}"
} 2>&1 | tee "$build/clang-tidy.log" |
  awk -v total="$analysed" '/^clang-tidy(-[0-9]+)? / && ++done % 5 == 0 {
    printf "... clang-tidy: %d of %d files\n", done, total; fflush() }' || status=$?
if [ "$status" -ne 0 ]; then
  grep -E "(error|warning):" "$build/clang-tidy.log" | sort -u
  echo "clang-tidy: findings above (the whole log is $build/clang-tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: $analysed files clean"
