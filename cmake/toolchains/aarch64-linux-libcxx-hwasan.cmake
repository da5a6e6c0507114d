# SPDX-License-Identifier: Apache-2.0
# The clang-19 + libc++ arm64 toolchain for a HWASan build, whose programs
# run in the device VM alone: under qemu-user each HWASan program maps its
# shadow into the emulator's own address space and grows past 17 GB of host
# memory, so this tree names no emulator. CMake then builds nothing that
# runs at build time (the device kit's generator is left out, and vanto-ctl's
# check compiles in no kit rows), and ctest cannot run a case on the host.
include("${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-libcxx.cmake")
unset(CMAKE_CROSSCOMPILING_EMULATOR)
