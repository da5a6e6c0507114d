#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the whole test suite under AddressSanitizer with UndefinedBehaviorSanitizer,
# under ThreadSanitizer, and under valgrind's memcheck; any report fails it.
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

# The sanitizer builds are the clang presets: clang links the runtimes into the
# programs, so a program's own RUNPATH still governs what it dlopen()s (with a
# shared runtime the loader would search from the runtime's RUNPATH instead).
stage asan cmake --workflow --preset asan
stage tsan cmake --workflow --preset tsan

if [ -z "$plain" ]; then
  stage host-release cmake --workflow --preset host-release
  plain=build/host-release
fi
# A child that a test forks shares the parent's heap but not its threads, so
# what those threads own would read as leaks: children are not checked. Build
# checks, shell scripts and the exhaustive stamp test are left out, and so is
# the race test: valgrind runs one thread at a time, so it could show nothing.
# So are the end-to-end programs, which run the program they test as a child
# (vanto-ctl, vanto-node-check): valgrind would check only their harness, at
# the cost of its start-up for each of their several hundred cases. Those
# programs' own memory is checked by the asan stage, which runs them built
# with ASan.
end_to_end_programs=(vanto_ctl_test vanto_node_check_test)
memcheck_selection() {
  ctest --test-dir "$plain" --show-only=json-v1 |
    python3 -c '
import json, os, sys
left_out_labels = {"build_check", "shell_script", "exhaustive", "race"}
left_out_programs = set(sys.argv[1:])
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
    sys.exit("memcheck: no test left to run")
print("0,0,0," + ",".join(chosen))
' "${end_to_end_programs[@]}" >"$plain/memcheck-tests"
  echo "memcheck: $(tr ',' '\n' <"$plain/memcheck-tests" | tail -n +4 | wc -l) tests of $plain chosen"
}
memcheck() {
  memcheck_selection
  ctest --test-dir "$plain" -T memcheck -I "$(cd "$plain" && pwd)/memcheck-tests" --output-on-failure \
    --overwrite MemoryCheckCommand="$(command -v valgrind)" \
    --overwrite "MemoryCheckCommandOptions=--error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect --child-silent-after-fork=yes"
}
stage memcheck memcheck
