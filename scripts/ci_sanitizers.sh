#!/usr/bin/env bash
# Runs the whole test suite under AddressSanitizer with UndefinedBehaviorSanitizer,
# under ThreadSanitizer, and under valgrind's memcheck; any report fails it.
# Usage: scripts/ci_sanitizers.sh [build root] [plain build to run under valgrind]
#   The sanitizer builds go to <build root>/asan and <build root>/tsan; without a
#   plain build, one is made in <build root>/memcheck.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build"}
plain=${2:-}
jobs=$(nproc)

"$root/scripts/install_deps.sh"

# Stop at the first report; the build already makes UBSan's reports fatal.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run_suite() {
  local name=$1 sanitizers=$2
  echo "== ${name}: the test suite under -fsanitize=${sanitizers}"
  cmake -S "$root" -B "$out/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DVANTO_SANITIZE=${sanitizers}" >/dev/null
  cmake --build "$out/$name"
  ctest --test-dir "$out/$name" --output-on-failure -j "$jobs"
}

run_suite asan address,undefined
run_suite tsan thread

if [ -z "$plain" ]; then
  plain="$out/memcheck"
  cmake -S "$root" -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$plain"
fi
echo "== memcheck: the test suite under valgrind (build checks and shell scripts left out)"
ctest --test-dir "$plain" -T memcheck -LE "build_check|shell_script" --output-on-failure -j "$jobs" \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite "MemoryCheckCommandOptions=--error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect"
