# SPDX-License-Identifier: Apache-2.0
# Fails unless every library that FILE needs (its DT_NEEDED entries) matches
# one of the ALLOWED patterns: what a program may rely on finding on a device.
#
#   cmake -DREADELF=... -DFILE=program "-DALLOWED=regex|regex" -P CheckNeededLibraries.cmake

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ScriptArguments.cmake")
vanto_require_arguments(READELF FILE ALLOWED)

execute_process(COMMAND "${READELF}" --dynamic --wide "${FILE}"
  OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf ${FILE} failed:\n${errors}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
string(REPLACE "|" ";" allowed "${ALLOWED}")
set(needed "")
set(unexpected "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${entry}")
  list(APPEND needed "${name}")
  set(matched OFF)
  foreach(pattern IN LISTS allowed)
    if(name MATCHES "^(${pattern})$")
      set(matched ON)
    endif()
  endforeach()
  if(NOT matched)
    list(APPEND unexpected "${name}")
  endif()
endforeach()
list(JOIN needed ", " needed)
if(unexpected)
  list(JOIN unexpected ", " unexpected)
  message(FATAL_ERROR "${FILE} needs ${unexpected}, beyond what is allowed (${ALLOWED}); "
                      "it needs: ${needed}")
endif()
message(STATUS "${FILE} needs: ${needed}")
