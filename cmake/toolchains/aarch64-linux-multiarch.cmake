# SPDX-License-Identifier: Apache-2.0
# What the arm64 Linux toolchain files share: the target, Debian's multiarch
# tree as the sysroot, and qemu-aarch64 to run the tests. Each toolchain file
# includes it and names its compilers.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The multiarch tree is the sysroot; host programs and libraries must not be found.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# "max" implements every architecture feature qemu knows, BTI and pointer
# authentication among them; the loader maps BTI-marked code as guarded pages.
# pauth-impdef=on authenticates with qemu's own cheap hash in place of the
# architected QARMA cipher, which is slow to emulate: programs start and run
# several times faster, and a pointer signed with one modifier still fails to
# authenticate with another.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -cpu max,pauth-impdef=on)
