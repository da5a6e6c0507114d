#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the whole test suite under AddressSanitizer with UndefinedBehaviorSanitizer,
# and the tests that can gain from them under ThreadSanitizer and under
# valgrind's memcheck (each says below what it leaves out); any report fails
# it.
# Usage: scripts/ci_sanitizers.sh [build to run under valgrind]
#   The sanitizer builds are the asan and tsan workflow presets, in build/asan
#   and build/tsan; without a build given, the host-release workflow makes one.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
plain=${1:-}
cd "$root"
source scripts/lib/stages.sh
stages_begin

scripts/install_deps.sh

# Stop at the first report; the build already makes UBSan's reports fatal.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# The end-to-end programs run the program they test (vanto-ctl,
# vanto-node-check, vanto-boostd) as a child, and check it from outside.
end_to_end_programs=(vanto_ctl_test vanto_node_check_test vanto_boost_service_test)

# Writes to FILE the numbers of BUILD's tests to run, as ctest's -I takes
# them: all but the cases of the PROGRAMS (a list of names) and those with
# one of the LABELs.
select_tests() {
  local build=$1 file=$2 programs=$3
  shift 3
  ctest --test-dir "$build" --show-only=json-v1 |
    python3 -c '
import json, os, sys
left_out_labels = set(sys.argv[2:])
left_out_programs = set(sys.argv[1].split())
tests = json.load(sys.stdin)["tests"]
chosen = []
for number, test in enumerate(tests, start=1):
    labels = set()
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            labels.update(prop["value"])
    program = os.path.basename((test.get("command") or [""])[0])
    if not labels & left_out_labels and program not in left_out_programs:
        chosen.append(str(number))
if not chosen:
    sys.exit("no test left to run")
print("0,0,0," + ",".join(chosen))
' "$programs" "$@" >"$file"
  echo "$(tr ',' '\n' <"$file" | tail -n +4 | wc -l) tests of $build chosen"
}

# The sanitizer builds are the clang presets: clang links the runtimes into the
# programs, so a program's own RUNPATH still governs what it dlopen()s (with a
# shared runtime the loader would search from the runtime's RUNPATH instead).
# ASan runs every test: the end-to-end programs run vanto-ctl and
# vanto-node-check built with it.
stage asan cmake --workflow --preset asan

# ThreadSanitizer leaves out the end-to-end programs: vanto-ctl and
# vanto-node-check start no thread and handle no signal, so it could find
# nothing in them, and would pay its start-up for each of their cases.
tsan() {
  cmake --preset tsan
  cmake --build --preset tsan
  # The preset leaves out the exhaustive stamp test.
  select_tests build/tsan "$root/build/tsan/tsan-tests" "${end_to_end_programs[*]}"
  ctest --preset tsan -I "$root/build/tsan/tsan-tests"
}
stage tsan tsan

if [ -z "$plain" ]; then
  stage host-release cmake --workflow --preset host-release
  plain=build/host-release
fi
# A child that a test forks shares the parent's heap but not its threads, so
# what those threads own would read as leaks: children are not checked. Build
# checks, shell scripts and the exhaustive stamp test are left out, and so is
# the race test: valgrind runs one thread at a time, so it could show nothing.
# So are the end-to-end programs: valgrind does not follow the child, so it
# would check only their harness, at the cost of its start-up for each of
# their several hundred cases; the asan stage checks those programs' memory.
# And the allocation test, which skips itself under valgrind (whose
# allocator takes the calls it counts).
memcheck() {
  local selection
  selection="$(cd "$plain" && pwd)/memcheck-tests"
  select_tests "$plain" "$selection" "${end_to_end_programs[*]} vanto_allocation_test" \
    build_check shell_script exhaustive race
  ctest --test-dir "$plain" -T memcheck -I "$selection" --output-on-failure \
    --overwrite MemoryCheckCommand="$(command -v valgrind)" \
    --overwrite "MemoryCheckCommandOptions=--error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect --child-silent-after-fork=yes"
}
stage memcheck memcheck
