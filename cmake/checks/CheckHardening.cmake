# SPDX-License-Identifier: Apache-2.0
# The built library's hardening, read off the file by the checks beside this
# script, each given only the arguments it reads and each runnable on its own:
#   CheckLoaderHardening    RELRO, BIND_NOW, the stack, text relocations, load-time code
#   CheckBufferProtection   the stack protector and FORTIFY
#   CheckBranchProtection   the property note, landing pads, out-of-line atomics
#   CheckImportsResolved    every import defined by a dependency
# All of them run; the check fails when any of them does.
#
#   cmake -DREADELF=... -DNM=... [-DOBJDUMP=...] -DLIBRARY=... -DARCH=arm64|x86_64
#         "-DBRANCH_PROTECTION_NOTE=AArch64 feature: BTI, PAC"
#         -DDEPENDENCIES=a.so|b.so -DALLOWED_UNDEFINED=sym|sym
#         -DFORTIFY_PROBE=probe.so -DFORTIFY=ON|OFF
#         -P CheckHardening.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(READELF NM LIBRARY ARCH FORTIFY_PROBE FORTIFY)
foreach(optional OBJDUMP BRANCH_PROTECTION_NOTE DEPENDENCIES ALLOWED_UNDEFINED)
  if(NOT DEFINED ${optional})
    set(${optional} "")
  endif()
endforeach()

set(failed "")
# Runs the check SCRIPT with the arguments named after it, and prints what it said.
function(run_check script)
  set(arguments "")
  foreach(name IN LISTS ARGN)
    list(APPEND arguments "-D${name}=${${name}}")
  endforeach()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" ${arguments} -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}.cmake"
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  string(STRIP "${output}" output)
  message("${output}")
  if(NOT status EQUAL 0)
    set(failed ${failed} ${script} PARENT_SCOPE)
  endif()
endfunction()

run_check(CheckLoaderHardening READELF LIBRARY)
run_check(CheckBufferProtection NM LIBRARY FORTIFY_PROBE FORTIFY)
run_check(CheckBranchProtection READELF NM OBJDUMP LIBRARY ARCH BRANCH_PROTECTION_NOTE)
run_check(CheckImportsResolved NM LIBRARY DEPENDENCIES ALLOWED_UNDEFINED)

if(failed)
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "${LIBRARY} is not hardened as required: ${failed} failed, above")
endif()
