#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the whole test suite under AddressSanitizer with UndefinedBehaviorSanitizer,
# under ThreadSanitizer, and under valgrind's memcheck; any report fails it.
# Usage: scripts/ci_sanitizers.sh [plain build to run under valgrind]
#   The sanitizer builds go to build/asan and build/tsan; without a plain build,
#   one is made in build/memcheck.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
plain=${1:-}
cd "$root"
jobs=$(nproc)

"$root/scripts/install_deps.sh"

# Stop at the first report; the build already makes UBSan's reports fatal.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# The sanitizer builds are the clang presets: clang links the runtimes into the
# programs, so a program's own RUNPATH still governs what it dlopen()s (with a
# shared runtime the loader would search from the runtime's RUNPATH instead).
run_suite() {
  local preset=$1
  echo "== ${preset}: the test suite under the ${preset} preset's sanitizers"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
}

run_suite asan
run_suite tsan

if [ -z "$plain" ]; then
  plain="$root/build/memcheck"
  cmake -S "$root" -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTO_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$plain"
fi
# A child that a test forks shares the parent's heap but not its threads, so
# what those threads own would read as leaks: children are not checked.
# valgrind runs one thread at a time, so the race test could show nothing.
echo "== memcheck: the test suite under valgrind (build checks, shell scripts, the exhaustive stamp test and the race test left out)"
ctest --test-dir "$plain" -T memcheck -LE "build_check|shell_script|exhaustive|race" --output-on-failure -j "$jobs" \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite "MemoryCheckCommandOptions=--error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect --child-silent-after-fork=yes"
