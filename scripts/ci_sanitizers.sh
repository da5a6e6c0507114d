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
source scripts/lib/test_selection.sh
stages_begin

scripts/install_deps.sh

# Stop at the first report; the build already makes UBSan's reports fatal.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# The sanitizer builds are the clang presets: clang links the runtimes into the
# programs, so a program's own RUNPATH still governs what it dlopen()s (with a
# shared runtime the loader would search from the runtime's RUNPATH instead).
# ASan runs every test: the end-to-end programs run vanto-ctl and
# vanto-node-check built with it.
stage asan cmake --workflow --preset asan

# ThreadSanitizer leaves out the end-to-end programs: vanto-ctl and
# vanto-node-check start no thread and handle no signal, so it could find
# nothing in them, and would pay its start-up for each of their cases; the
# boost service is one thread, and its stream's clients are processes. So does
# it leave out the build checks, which run none of the tree's code but read its
# files, and the kit's and the settings' tests, which run the one-threaded kit
# generator and the settings scripts (memcheck and ASan run those).
tsan() {
  cmake --preset tsan
  cmake --build --preset tsan
  # The preset leaves out the exhaustive stamp test.
  select_tests build/tsan "$root/build/tsan/tsan-tests" "${end_to_end_programs[*]}" end_to_end \
    build_check kit settings shell_script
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
# their several hundred cases; the asan stage checks those programs' memory,
# and the boost service's under its random stream (labelled end_to_end).
# And the allocation test, which skips itself under valgrind (whose
# allocator takes the calls it counts).
memcheck() {
  local selection
  selection="$(cd "$plain" && pwd)/memcheck-tests"
  select_tests "$plain" "$selection" "${end_to_end_programs[*]} vanto_allocation_test" \
    build_check shell_script exhaustive race end_to_end
  ctest --test-dir "$plain" -T memcheck -I "$selection" --output-on-failure \
    --overwrite MemoryCheckCommand="$(command -v valgrind)" \
    --overwrite "MemoryCheckCommandOptions=--error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect --child-silent-after-fork=yes"
}
stage memcheck memcheck
