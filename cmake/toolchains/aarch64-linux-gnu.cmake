# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu), against the arm64 packages of the multiarch tree
# (android-liblog-dev:arm64, libgtest-dev:arm64). Tests run under qemu-aarch64
# with a CPU model that enforces branch-target identification and pointer
# authentication.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The multiarch tree is the sysroot; host programs and libraries must not be found.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# "max" implements every architecture feature qemu knows, BTI and pointer
# authentication among them; the loader maps BTI-marked code as guarded pages.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -cpu max)
