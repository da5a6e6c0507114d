#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every build and test of the project, from a fresh clone: installs what is
# missing, then runs each stage: a workflow preset (configure, build, test in
# build/<preset>) or a check. Each stage's output goes to build/logs/<stage>.log;
# while a stage runs, its progress lines show how far it is; the run stops at
# the first stage that fails, printing the tail of its log, and ends with a
# summary whose last line is "N passed, M failed" (scripts/lib/stages.sh).
# Usage: scripts/run_tests.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/stages.sh
stages_begin

scripts/install_deps.sh

# A preset's configure and build, for a tree whose tests run elsewhere.
configure_and_build() {
  cmake --preset "$1"
  cmake --build --preset "$1"
}

stage host-release cmake --workflow --preset host-release
stage lint scripts/lint.sh build/host-release
# The library's sources against the C++ library headers of an older LLVM than
# any target toolchain's.
stage libcxx-headers scripts/check_libcxx_headers.sh
stage host-debug cmake --workflow --preset host-debug
stage host-clang-cfi cmake --workflow --preset host-clang-cfi
stage arm64-linux cmake --workflow --preset arm64-linux
# arm64 with the LLVM generation of the newest NDKs: clang-19, libc++, lld.
# Built here; its tests run on the device kernel, in the next stage.
stage arm64-linux-libcxx configure_and_build arm64-linux-libcxx
# The same tree against an arm64 kernel that holds the device's own nodes, in a
# VM: the device suite, then every CTest case of the tree (those that run host
# tools, here).
stage device scripts/run_device_tests.sh --cases
# A user's plain build: CMake's default generator and compiler, at -O3; the
# project's warnings are errors here so that a new one fails.
stage plain-release cmake --workflow --preset plain-release
scripts/ci_bench.sh

# Sanitizers and valgrind (over the release build), and a bounded run of the fuzzers.
scripts/ci_sanitizers.sh build/host-release
scripts/ci_fuzz.sh
