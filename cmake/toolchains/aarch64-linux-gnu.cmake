# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu), against the arm64 packages of the multiarch tree
# (android-liblog-dev:arm64, libgtest-dev:arm64). Tests run under qemu-aarch64
# with a CPU model that enforces branch-target identification and pointer
# authentication.

include("${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-multiarch.cmake")

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
