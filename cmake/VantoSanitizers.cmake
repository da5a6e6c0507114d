# SPDX-License-Identifier: Apache-2.0
# Sanitizer builds: VANTO_SANITIZE names the sanitizers, as -fsanitize= takes
# them, for the library and every test alike, e.g.
#   -DVANTO_SANITIZE=address,undefined    or    -DVANTO_SANITIZE=thread
# Every report is fatal, so a finding fails the test that caused it.
#
# VANTO_SANITIZER_ACTIVE tells the rest of the build that a sanitizer runtime
# owns the heap (a test that replaces malloc cannot run in such a build).

set(VANTO_SANITIZE "" CACHE STRING
    "Sanitizers for the library and the tests (-fsanitize= list), e.g. address,undefined or thread")

set(VANTO_SANITIZER_ACTIVE OFF)
set(VANTO_SANITIZER_IN_EXECUTABLE OFF)
if(VANTO_SANITIZE STREQUAL "")
  return()
endif()
set(VANTO_SANITIZER_ACTIVE ON)

if(NOT VANTO_SANITIZE MATCHES "^[a-z-]+(,[a-z-]+)*$")
  message(FATAL_ERROR "VANTO_SANITIZE=\"${VANTO_SANITIZE}\" is not a comma-separated list")
endif()
if(VANTO_SANITIZE MATCHES "thread" AND VANTO_SANITIZE MATCHES "address|leak")
  message(FATAL_ERROR "VANTO_SANITIZE: thread cannot be combined with address or leak")
endif()

set(vanto_sanitize_flags
  "-fsanitize=${VANTO_SANITIZE}"
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer)
set(vanto_sanitize_link_flags "-fsanitize=${VANTO_SANITIZE}")

# Clang links its sanitizer runtimes into executables only: the instrumented
# shared library calls into the executable's copy, so its link cannot insist
# on every symbol being defined (VANTO_SANITIZER_IN_EXECUTABLE).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(VANTO_SANITIZER_IN_EXECUTABLE ON)
endif()

# GCC's flow analysis misreads instrumented code and warns about variables
# that are initialised (in the standard library's own headers, too).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND vanto_sanitize_flags -Wno-maybe-uninitialized)
endif()

add_compile_options(${vanto_sanitize_flags})
add_link_options(${vanto_sanitize_link_flags})
message(STATUS "zel-vanto-secure: sanitizers ${VANTO_SANITIZE} in the library and the tests")

# HWASan on glibc: each program tells the runtime of the libraries it loads
# with dlopen, whose globals it would otherwise take for untagged memory
# (Android's loader does this itself).
if(VANTO_SANITIZE MATCHES "hwaddress" AND NOT ANDROID)
  add_library(vanto_hwasan_loaded_globals OBJECT
    "${CMAKE_CURRENT_LIST_DIR}/sanitizers/hwasan_loaded_globals.c")
  target_link_libraries(vanto_hwasan_loaded_globals PUBLIC ${CMAKE_DL_LIBS})
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:vanto_hwasan_loaded_globals>")
endif()
