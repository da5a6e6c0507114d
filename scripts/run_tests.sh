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
source scripts/lib/test_selection.sh
stages_begin

scripts/install_deps.sh

# A preset's configure and build, for a tree whose tests run elsewhere.
configure_and_build() {
  cmake --preset "$1"
  cmake --build --preset "$1"
}

# A preset's library and the checks of what it is made of: its ABI against the
# baseline, its ELF hardening, imports and branch-protection notes, BTI and PAC
# enforced (arm64, under qemu-user), its page alignment (arm64). The rest of
# the tree is built and tested by the trees that stand for it (below).
library_checks() {
  cmake --preset "$1"
  cmake --build --preset "$1" --target zel-vanto-secure vanto_fortify_probe \
    $([ "$1" != arm64-linux ] || echo vanto_branch_protection_test vanto-node-check)
  ctest --preset "$1" --no-tests=error \
    -R '^(AbiBaseline|Hardening\..*|BranchTargetsEnforced|PointerAuthenticationEnforced|PageAlignment16K)$'
}

# A preset's configure and build, and of its tests those that run the tree's
# own code in process and the build checks: not the end-to-end programs' cases
# (vanto-ctl, vanto-node-check and vanto-boostd run as children), nor the kit's
# and the settings' tests (the kit generator and the settings scripts). Those
# run in every host tree, and on arm64 in the device stage.
build_and_test_in_process() {
  local chosen="$root/build/$1/in-process-tests"
  configure_and_build "$1"
  select_tests "build/$1" "$chosen" "${end_to_end_programs[*]}" end_to_end kit settings
  ctest --preset "$1" -I "$chosen"
}

stage host-release cmake --workflow --preset host-release
stage lint scripts/lint.sh build/host-release
# The library's sources against the C++ library headers of an older LLVM than
# any target toolchain's.
stage libcxx-headers scripts/check_libcxx_headers.sh
# The -O0 g++ build, with nothing inlined and no FORTIFY: what the optimiser
# hides in the library (a C++ runtime symbol that only an inlined call keeps
# out); its tests are host-release's, at -O2.
stage host-debug library_checks host-debug
stage host-clang-cfi cmake --workflow --preset host-clang-cfi
# The GCC arm64 toolchain's library: its ABI on arm64, GCC's branch-protection
# notes and landing pads, BTI and PAC enforced under qemu-user. Every test of
# arm64 runs in the clang-19 tree, the target's toolchain, on the device kernel.
stage arm64-linux library_checks arm64-linux
# arm64 with the LLVM generation of the newest NDKs: clang-19, libc++, lld.
# Built here; its tests run on the device kernel, in the next stage.
stage arm64-linux-libcxx configure_and_build arm64-linux-libcxx
# The same tree against an arm64 kernel that holds the device's own nodes, in a
# VM: the device suite, then every CTest case of the tree (those that run host
# tools, here).
stage device scripts/run_device_tests.sh --cases
# A user's plain build: CMake's default generator and compiler, at -O3; the
# project's warnings are errors here so that a new one fails.
stage plain-release build_and_test_in_process plain-release
scripts/ci_bench.sh

# Sanitizers and valgrind (over the release build), and a bounded run of the fuzzers.
scripts/ci_sanitizers.sh build/host-release
scripts/ci_fuzz.sh
