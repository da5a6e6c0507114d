# SPDX-License-Identifier: Apache-2.0
# Fails if LIBRARY needs a C++ runtime library: a C++ standard library, its ABI
# library or an exception unwinder among its NEEDED entries. The library uses
# no exceptions, RTTI or out-of-line parts of the C++ library, so a client's
# process need not carry any of them for its sake.
#   cmake -DREADELF=... -DLIBRARY=... -P CheckNoCxxRuntime.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(READELF LIBRARY)

vanto_run_tool(dynamic "${READELF}" --dynamic --wide "${LIBRARY}")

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
