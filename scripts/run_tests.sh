#!/usr/bin/env bash
# Builds the project from scratch and runs every test, after installing what is
# missing. Usage: scripts/run_tests.sh [build directory]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/ci"}

"$root/scripts/install_deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

"$root/scripts/lint.sh" "$build"

# Sanitizers, valgrind (over the build above) and a bounded run of the fuzzers.
"$root/scripts/ci_sanitizers.sh" "$root/build" "$build"
"$root/scripts/ci_fuzz.sh"
