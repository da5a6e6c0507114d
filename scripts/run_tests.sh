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
# The library's sources against the C++ library headers of an older LLVM than
# any target toolchain's.
scripts/check_libcxx_headers.sh
stage host-debug
stage host-clang-cfi
stage arm64-linux
# arm64 with the LLVM generation of the newest NDKs: clang-19, libc++, lld.
stage arm64-linux-libcxx
# A user's plain build, without a preset, at -O3; the project's warnings are
# errors here so that a new one fails.
echo "=== plain Release build (g++)"
cmake -S . -B build/plain-release -DCMAKE_BUILD_TYPE=Release -DVANTO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build/plain-release
ctest --test-dir build/plain-release --output-on-failure -j "$(nproc)"
scripts/ci_bench.sh

# Sanitizers and valgrind (over the release build), and a bounded run of the fuzzers.
scripts/ci_sanitizers.sh build/host-release
scripts/ci_fuzz.sh
