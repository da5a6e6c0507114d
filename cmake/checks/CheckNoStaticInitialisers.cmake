# SPDX-License-Identifier: Apache-2.0
# Fails if any of OBJECTS (a |-separated list of object files) carries a static
# initialiser: a constructor section that the loader would run at load time.
#   cmake -DREADELF=... -DOBJECTS=a.o|b.o -P CheckNoStaticInitialisers.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(READELF OBJECTS)

vanto_list_argument(objects OBJECTS)
set(offenders "")
foreach(object IN LISTS objects)
  vanto_run_tool(sections "${READELF}" --section-headers --wide "${object}")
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
