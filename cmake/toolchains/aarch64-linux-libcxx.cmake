# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm Linux with the LLVM 19 toolchain as Debian packages
# it (clang-19, lld-19, llvm-19, and for arm64 libc++-19-dev, libc++abi-19-dev
# and libclang-rt-19-dev): clang, libc++, lld and compiler-rt, as the NDK's
# generation of that LLVM uses them. The C library is glibc from the
# multiarch tree. Tests run under qemu-aarch64 with a CPU model that enforces
# branch-target identification and pointer authentication.

include("${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-multiarch.cmake")

set(vanto_llvm_suffix -19)
set(CMAKE_C_COMPILER clang${vanto_llvm_suffix})
set(CMAKE_CXX_COMPILER clang++${vanto_llvm_suffix})
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
foreach(tool AR NM RANLIB READELF OBJDUMP STRIP)
  string(TOLOWER "${tool}" name)
  set(CMAKE_${tool} llvm-${name}${vanto_llvm_suffix})
endforeach()

# libc++ instead of libstdc++, lld, and compiler-rt's builtins and LLVM's
# unwinder instead of libgcc.
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(vanto_llvm_link_flags "-fuse-ld=lld -rtlib=compiler-rt -unwindlib=libunwind")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${vanto_llvm_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vanto_llvm_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${vanto_llvm_link_flags}")
