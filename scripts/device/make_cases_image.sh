#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Adds an arm64 build tree's CTest cases to the device VM's initramfs, for init
# to run them on the device kernel. Every case whose command runs one of the
# tree's arm64 programs through the emulator goes into the image's case list
# for the tree, with the emulator taken off: the VM runs the program itself.
# The filter is the arm64 presets' own: the exhaustive cases are left out. The
# tree's programs, libraries and files, and the source tree, go into the image
# under /device/tree at the paths they have here; the VM's runner binds the
# source tree at its own path, so that each command, working directory and
# path it names holds unchanged whatever init mounts (a tmpfs over /tmp would
# hide a clone made there). The programs lose their debug sections on the
# way. The cases that run host tools (CMake scripts over the tree, the kit's
# policy checks) are written to HOST_CASES, a list of CTest test numbers for
# ctest -I on the host.
# A tree that must never run a program on the host (the HWASan tree: ctest's
# discovery of a GoogleTest program runs it) takes its cases from another
# tree built from the same sources: --cases-of PRESET, whose commands are
# taken with that tree's paths changed for this one's, for each program this
# tree has too. It has no host cases.
# Usage: scripts/device/make_cases_image.sh PRESET IMAGE HOST_CASES [--cases-of PRESET]
#   PRESET      the arm64 preset whose tree is taken (build/PRESET)
#   IMAGE       the initramfs to extend; an archive is appended to it
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: make_cases_image.sh PRESET IMAGE HOST_CASES [--cases-of PRESET]"
preset=${1:?$usage}
image=$(readlink -f "${2:?$usage}")
host_cases=$(readlink -f "${3:?$usage}")
cases_of=$preset
if [ $# -gt 3 ]; then
  if [ "$4" != --cases-of ] || [ $# -ne 5 ]; then
    echo "$usage" >&2
    exit 2
  fi
  cases_of=$5
fi
cd "$root"

tree=$root/build/$preset
listed=$root/build/$cases_of
stage=build/device/cases
placed=$stage/device/tree
# The emulator that the arm64 toolchain files name (CMAKE_CROSSCOMPILING_EMULATOR);
# a case's arm64 program is its first word in the tree.
emulator=$(command -v qemu-aarch64)

rm -rf "$stage"
mkdir -p "$stage/device/cases/lists"
ctest --test-dir "$listed" --show-only=json-v1 >"$stage/all.json"
ctest --test-dir "$listed" -LE exhaustive --show-only=json-v1 >"$stage/cases.json"
# shellcheck disable=SC2016 # a jq expression, with jq's variables
in_vm='(.command[0] == $emulator)'
# Any other pass or fail condition would have to be judged in the VM too.
jq -e --arg emulator "$emulator" "[.tests[] | select($in_vm) |
  (.properties // [])[] | select(.name | test(\"PASS_REGULAR|FAIL_REGULAR|WILL_FAIL|ENVIRONMENT\"))] | length == 0" \
  "$stage/cases.json" >/dev/null || {
  echo "make_cases_image: a case run in the VM has a property the VM's runner does not judge" >&2
  exit 1
}
# One case a line: NAME (with the preset's name before it), WORKING_DIRECTORY,
# 1 when GoogleTest's skip marker makes it a skip, and the command less the
# emulator, quoted for the shell; in this tree's paths.
jq -r --arg emulator "$emulator" --arg listed "$listed/" --arg tree "$tree/" --arg preset "$preset" "
  .tests[] | select($in_vm) |"'
  (.command | map(startswith($listed)) | index(true)) as $words |
  (reduce (.properties // [])[] as $p ({}; .[$p.name] = $p.value)) as $p |
  [.command[$words:][] | if startswith($listed) then $tree + ltrimstr($listed) else . end] as $command |
  ["[" + $preset + "] " + .name,
   ($p.WORKING_DIRECTORY | if startswith($listed) then $tree + ltrimstr($listed) else . end),
   (if ($p.SKIP_REGULAR_EXPRESSION // []) | index("\\[  SKIPPED \\]") then 1 else 0 end),
   $command[0], ($command | @sh)] | @tsv' "$stage/cases.json" |
  while IFS=$'\t' read -r name directory skip program command; do
    if [ -x "$program" ]; then
      printf '%s\t%s\t%s\t%s\n' "$name" "$directory" "$skip" "$command"
    fi
  done >"$stage/device/cases/lists/$preset"
# With MTE, the library's own tests and the planted heap overflow again, with
# glibc's heap tagging in synchronous mode, where the overflow's test may not
# skip.
if [ -n "${VANTO_CASES_MTE:-}" ]; then
  grep -E "	'[^']*/tests/(vanto_tests|vanto_mte_heap_test)' " "$stage/device/cases/lists/$preset" |
    sed "s/^\[$preset\] /[$preset, glibc heap tagging] /; s/	'/	env GLIBC_TUNABLES=glibc.mem.tagging=3 VANTO_REQUIRE_MTE=1 '/" \
      >"$stage/device/cases/lists/$preset-mte"
fi
# CTest numbers its tests over the whole tree, the preset's filter aside; -I
# takes START,END,STRIDE and then single numbers.
if [ "$cases_of" = "$preset" ]; then
  jq -r --arg emulator "$emulator" "[.tests | to_entries[] | .key as \$key | .value |
    select($in_vm | not) | \$key + 1]"' | "\(.[0]),\(.[0]),1," + (.[1:] | map(tostring) | join(","))' \
    "$stage/all.json" >"$host_cases"
else
  : >"$host_cases"
fi
cp tests/device/run_cases.sh "$stage/device/cases/run"
printf '%s\n' "$root" >"$stage/device/cases/source-tree"
# The source tree's mount point, made as the image unpacks (the runner is
# refused a directory of its own in the image's root); the runner makes it
# again only where a mount hides it (the tmpfs over /tmp).
mkdir -p "$stage$root"
chmod +x "$stage/device/cases/run"

# The tree less what only its build reads, the programs without debug
# sections; the source tree as git knows it.
while IFS= read -r -d '' file; do
  mkdir -p "$placed$(dirname "$file")"
  if [ -x "$file" ] && [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    llvm-objcopy-19 --strip-debug "$file" "$placed$file"
  else
    cp -p "$file" "$placed$file"
  fi
done < <(find "$tree" \( -name CMakeFiles -o -name '_deps' \) -prune -o -type f \
  ! -name '*.o' ! -name '*.a' ! -name '.ninja_*' ! -name '*.ninja' -print0)
git ls-files -z | while IFS= read -r -d '' file; do
  mkdir -p "$placed$root/$(dirname "$file")"
  cp -p "$file" "$placed$root/$file"
done

(cd "$stage" && find . \( -path ./cases.json -o -path ./all.json \) -prune -o -print0 | LC_ALL=C sort -z |
  cpio --null --create --format=newc --owner=0:0 --quiet) | gzip -1 >>"$image"
echo "initramfs: $(wc -l <"$stage/device/cases/lists/$preset") CTest cases of $preset added to $image," \
  "$(tr ',' '\n' <"$host_cases" | tail -n +3 | grep -c . || true) left to the host"
