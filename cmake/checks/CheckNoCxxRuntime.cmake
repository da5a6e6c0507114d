# SPDX-License-Identifier: Apache-2.0
# Fails if LIBRARY needs a C++ runtime library: a C++ standard library, its ABI
# library or an exception unwinder among its NEEDED entries. The library uses
# no exceptions, RTTI or out-of-line parts of the C++ library, so a client's
# process need not carry any of them for its sake.
#   cmake -DREADELF=... -DLIBRARY=... -P CheckNoCxxRuntime.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var READELF LIBRARY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckNoCxxRuntime: ${var} is not set")
  endif()
endforeach()

execute_process(
  COMMAND "${READELF}" --dynamic --wide "${LIBRARY}"
  OUTPUT_VARIABLE dynamic
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} could not read ${LIBRARY}")
endif()

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
set(needed "")
set(runtimes "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${entry}")
  list(APPEND needed "${name}")
  if(name MATCHES "^lib(c\\+\\+|c\\+\\+_shared|c\\+\\+abi|stdc\\+\\+|supc\\+\\+|unwind|gcc_s)\\.so")
    list(APPEND runtimes "${name}")
  endif()
endforeach()

if(runtimes)
  message(FATAL_ERROR "${LIBRARY} needs C++ runtime libraries: ${runtimes}")
endif()
message(STATUS "${LIBRARY} needs no C++ runtime; NEEDED: ${needed}")
