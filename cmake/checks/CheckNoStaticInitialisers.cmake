# SPDX-License-Identifier: Apache-2.0
# Fails if any of OBJECTS (a |-separated list of object files) carries a static
# initialiser: a constructor section that the loader would run at load time.
#   cmake -DREADELF=... -DOBJECTS=a.o|b.o -P CheckNoStaticInitialisers.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var READELF OBJECTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckNoStaticInitialisers: ${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" objects "${OBJECTS}")
set(offenders "")
foreach(object IN LISTS objects)
  execute_process(
    COMMAND "${READELF}" --section-headers --wide "${object}"
    OUTPUT_VARIABLE sections
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} could not read ${object}")
  endif()
  if(sections MATCHES "\\.(init_array|ctors|preinit_array)")
    get_filename_component(name "${object}" NAME)
    list(APPEND offenders "${name} (${CMAKE_MATCH_0})")
  endif()
endforeach()

if(offenders)
  message(FATAL_ERROR "static initialisers found in: ${offenders}")
endif()
list(LENGTH objects count)
message(STATUS "no static initialisers in the library's ${count} objects")
