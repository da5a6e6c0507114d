#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every build and test of the project, from a fresh clone: installs what is
# missing, then builds and tests each configuration in build/<preset>.
# Usage: scripts/run_tests.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install_deps.sh

stage() {
  local preset=$1
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
}

stage host-release
scripts/lint.sh build/host-release
stage host-debug
stage host-clang-cfi
stage arm64-linux
scripts/ci_bench.sh build/host-release

# Sanitizers and valgrind (over the release build), and a bounded run of the fuzzers.
scripts/ci_sanitizers.sh build/host-release
scripts/ci_fuzz.sh
