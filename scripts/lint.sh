#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Formatting and static analysis of the project's own sources.
# Usage: scripts/lint.sh <build directory with compile_commands.json>
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: lint.sh BUILD_DIR}
cd "$root"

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

mapfile -t units < <(git ls-files 'src/*.cpp' 'client/*.cpp' 'support/*.cpp' 'tests/*.cpp' 'tests/*.c' \
  'bench/*.cpp' 'device/*.cpp')
# gcc builds pass -ftrivial-auto-var-init=zero, which clang 14 accepts only
# with an acknowledgement.
run-clang-tidy -quiet -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" -p "$build" \
  -extra-arg=-enable-trivial-auto-var-init-zero-knowing-it-will-be-removed-from-clang \
  "${units[@]/#/$root/}" >"$build/clang-tidy.log" 2>&1 || {
  grep -E "(error|warning):" "$build/clang-tidy.log" | sort -u
  echo "clang-tidy: findings above" >&2
  exit 1
}
echo "clang-tidy: ${#units[@]} files clean"
