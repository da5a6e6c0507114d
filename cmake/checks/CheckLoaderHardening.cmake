# SPDX-License-Identifier: Apache-2.0
# What the built library asks of the loader, read off its program headers and
# dynamic section: full RELRO with immediate binding, a non-executable stack, no
# text relocations and no load-time code at all (no init function or
# constructor table). Code at unload (a destructor table) is no load-time code.
#   cmake -DREADELF=... -DLIBRARY=... -P CheckLoaderHardening.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(READELF LIBRARY)

vanto_run_tool(segments "${READELF}" --program-headers --wide "${LIBRARY}")
vanto_run_tool(dynamic "${READELF}" --dynamic --wide "${LIBRARY}")
set(failures "")

if(NOT segments MATCHES "GNU_RELRO")
  list(APPEND failures "no GNU_RELRO segment: RELRO is off")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  list(APPEND failures "no BIND_NOW: RELRO is partial, symbols bind lazily")
endif()

if(segments MATCHES "GNU_STACK[^\n]* RWE ")
  list(APPEND failures "the stack is executable")
elseif(NOT segments MATCHES "GNU_STACK")
  list(APPEND failures "no GNU_STACK segment: the stack defaults to executable")
endif()

if(dynamic MATCHES "TEXTREL")
  list(APPEND failures "the library has text relocations")
endif()

foreach(tag INIT INIT_ARRAY PREINIT_ARRAY)
  if(dynamic MATCHES "\\(${tag}\\)")
    list(APPEND failures "the library has load-time code (${tag})")
  endif()
endforeach()

vanto_stop_on_failures("${LIBRARY} is not hardened as required" ${failures})
message(STATUS "${LIBRARY}: full RELRO, BIND_NOW, no executable stack, no text relocations, "
               "no load-time code")
