# SPDX-License-Identifier: Apache-2.0
# The built library's protection of buffers: the stack protector in use, and
# FORTIFY in effect for the library's flags (FORTIFY=ON; builds without
# optimisation have none).
#
# Calls whose sizes the compiler proves safe stay plain, so the library may
# rightly import no checked variant. FORTIFY_PROBE, compiled with the library's
# own flags, shows that a call the compiler cannot prove is checked.
#   cmake -DNM=... -DLIBRARY=... -DFORTIFY_PROBE=probe.so -DFORTIFY=ON|OFF
#         -P CheckBufferProtection.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/LibraryImports.cmake")
vanto_require_arguments(NM LIBRARY FORTIFY_PROBE FORTIFY)

vanto_strong_imports(imports "${NM}" "${LIBRARY}")
set(failures "")

# Every function with a local buffer is instrumented.
if(NOT "__stack_chk_fail" IN_LIST imports)
  list(APPEND failures "the stack protector is not in use (no __stack_chk_fail import)")
endif()

if(FORTIFY)
  vanto_strong_imports(probe_imports "${NM}" "${FORTIFY_PROBE}")
  if(NOT "__memcpy_chk" IN_LIST probe_imports)
    list(APPEND failures
      "FORTIFY is not in effect for the library's flags (the probe calls plain memcpy)")
  endif()
endif()
set(fortifiable "")
set(fortified "")
foreach(name IN LISTS imports)
  if(name MATCHES "^(read|pread|memcpy|memmove|memset|strcpy|strncpy|strcat|strncat|sprintf|snprintf|vsnprintf|fgets|getcwd|readlink|recv|recvfrom)$")
    list(APPEND fortifiable "${name}")
  elseif(name MATCHES "_chk$")
    list(APPEND fortified "${name}")
  endif()
endforeach()

vanto_stop_on_failures("${LIBRARY} is not hardened as required" ${failures})
if(FORTIFY)
  set(fortify_state "FORTIFY")
else()
  set(fortify_state "FORTIFY not asked for")
endif()
message(STATUS "${LIBRARY}: stack protector, ${fortify_state}. Plain calls whose sizes are "
               "proven: ${fortifiable}; checked calls: ${fortified}")
