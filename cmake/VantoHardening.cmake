# SPDX-License-Identifier: Apache-2.0
# The platform's usual hardening, applied to the library and the programs that
# load it. None of it changes what the code does.

include(CheckCXXCompilerFlag)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(VANTO_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VANTO_ARCH x86_64)
else()
  set(VANTO_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
endif()

# Control-flow integrity across library boundaries needs clang, LTO and lld.
# On x86_64 it comes with indirect-branch tracking, a combination clang 14 gets
# wrong (its CFI checks trap on valid calls through the library's exported
# functions; clang 19 gets it right), so with clang 14 CFI is off and refused.
set(vanto_cfi_with_ibt_broken OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(vanto_cfi_with_ibt_broken ON)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT vanto_cfi_with_ibt_broken)
  set(vanto_cfi_default ON)
else()
  set(vanto_cfi_default OFF)
endif()
option(VANTO_CFI "Control-flow integrity checks across library boundaries (clang only)"
       ${vanto_cfi_default})
if(VANTO_CFI AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VANTO_CFI needs clang; configure with -DVANTO_CFI=OFF for ${CMAKE_CXX_COMPILER_ID}")
endif()
if(VANTO_CFI AND vanto_cfi_with_ibt_broken)
  message(FATAL_ERROR " clang ${CMAKE_CXX_COMPILER_VERSION} cannot combine VANTO_CFI with -fcf-protection=full: "
                      "use a newer clang (clang-19) or -DVANTO_CFI=OFF")
endif()

set(vanto_hardening_compile_options
  -fstack-protector-strong
  -fstack-clash-protection
  -Wformat
  -Werror=format-security
  # FORTIFY works only with optimisation; a toolchain may predefine another level.
  $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
  $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)

check_cxx_compiler_flag(-ftrivial-auto-var-init=zero vanto_has_auto_var_init_zero)
if(vanto_has_auto_var_init_zero)
  list(APPEND vanto_hardening_compile_options -ftrivial-auto-var-init=zero)
else()
  # clang before 16 has the option behind an acknowledgement flag.
  set(vanto_clang_zero_ack -enable-trivial-auto-var-init-zero-knowing-it-will-be-removed-from-clang)
  check_cxx_compiler_flag("-ftrivial-auto-var-init=zero ${vanto_clang_zero_ack}"
                          vanto_has_auto_var_init_zero_ack)
  if(vanto_has_auto_var_init_zero_ack)
    list(APPEND vanto_hardening_compile_options -ftrivial-auto-var-init=zero ${vanto_clang_zero_ack})
  endif()
endif()

if(VANTO_ARCH STREQUAL "arm64")
  # Branch-target identification and return-address signing.
  list(APPEND vanto_hardening_compile_options -mbranch-protection=standard)
  # Atomics inline: an out-of-line helper of the compiler's runtime library
  # (libgcc's __aarch64_cas4_acq_rel) carries no BTI/PAC note, and linking one
  # in would drop the property from the whole library.
  list(APPEND vanto_hardening_compile_options -mno-outline-atomics)
  set(VANTO_BRANCH_PROTECTION_NOTE "AArch64 feature: BTI, PAC")
elseif(VANTO_ARCH STREQUAL "x86_64")
  # Indirect-branch tracking and the shadow stack.
  list(APPEND vanto_hardening_compile_options -fcf-protection=full)
  set(VANTO_BRANCH_PROTECTION_NOTE "x86 feature: IBT, SHSTK")
endif()
if(VANTO_BRANCH_PROTECTION_NOTE)
  if(VANTO_CFI)
    set(vanto_cfi_state "with cross-library CFI")
  elseif(vanto_cfi_with_ibt_broken)
    set(vanto_cfi_state "without CFI: clang ${CMAKE_CXX_COMPILER_VERSION} cannot combine the two")
  else()
    set(vanto_cfi_state "without CFI")
  endif()
  message(STATUS "zel-vanto-secure: branch protection (${VANTO_BRANCH_PROTECTION_NOTE}) ${vanto_cfi_state}")
endif()

set(vanto_hardening_link_options
  "LINKER:-z,relro,-z,now"
  "LINKER:-z,noexecstack")
# Android's arm64 devices may run with 16 KB pages: LOAD segments aligned to
# 16 KB map under 4 KB and 16 KB pages alike.
if(VANTO_ARCH STREQUAL "arm64")
  list(APPEND vanto_hardening_link_options "LINKER:-z,max-page-size=16384")
endif()

if(VANTO_CFI)
  set(vanto_cfi_options -flto -fvisibility=hidden -fsanitize=cfi -fsanitize-cfi-cross-dso)
  list(APPEND vanto_hardening_compile_options ${vanto_cfi_options})
  list(APPEND vanto_hardening_link_options ${vanto_cfi_options} -fuse-ld=lld)
endif()

# Hardening of code the project compiles: the library's objects and its programs.
function(vanto_harden target)
  target_compile_options(${target} PRIVATE ${vanto_hardening_compile_options})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "OBJECT_LIBRARY" AND NOT type STREQUAL "STATIC_LIBRARY")
    target_link_options(${target} PRIVATE ${vanto_hardening_link_options})
  endif()
endfunction()

# Programs that load the library but are not themselves hardened (tests linked
# against uninstrumented test frameworks) still need the CFI runtime: the
# library's cross-library checks call into it.
function(vanto_link_cfi_runtime target)
  if(VANTO_CFI)
    target_link_options(${target} PRIVATE ${vanto_cfi_options} -fuse-ld=lld)
  endif()
endfunction()

# Link options of the shared library itself.
function(vanto_harden_shared_library target)
  vanto_harden(${target})
  if((NOT VANTO_CFI OR ANDROID) AND NOT VANTO_SANITIZER_IN_EXECUTABLE)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  # With CFI on a Linux host the library refers to the CFI slow path, which the
  # runtime linked into every program provides, so the link must leave it
  # unresolved (on Android it comes from libdl). The hardening check run by
  # CTest then resolves every other import against the library's dependencies.
  # Clang's sanitizer runtimes, likewise, live in the programs.
  if(NOT ANDROID)
    # No start files: the library has no load-time code, so it needs no _init,
    # _fini or constructor table, and every input to the link carries the
    # branch-protection property notes (the host C library's start files do not).
    target_link_options(${target} PRIVATE -nostartfiles)
  endif()
endfunction()
