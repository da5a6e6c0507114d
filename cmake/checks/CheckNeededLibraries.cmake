# SPDX-License-Identifier: Apache-2.0
# Fails unless the name of every library that FILE needs (its DT_NEEDED
# entries) matches the regular expression ALLOWED as a whole: what a program
# may rely on finding on a device.
#
#   cmake -DREADELF=... -DFILE=program "-DALLOWED=regex" -P CheckNeededLibraries.cmake

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(READELF FILE ALLOWED)

execute_process(COMMAND "${READELF}" --dynamic --wide "${FILE}"
  OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf ${FILE} failed:\n${errors}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
set(needed "")
set(unexpected "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${entry}")
  list(APPEND needed "${name}")
  if(NOT name MATCHES "^(${ALLOWED})$")
    list(APPEND unexpected "${name}")
  endif()
endforeach()
list(JOIN needed ", " needed)
if(unexpected)
  list(JOIN unexpected ", " unexpected)
  message(FATAL_ERROR "${FILE} needs ${unexpected}, which ${ALLOWED} does not allow; "
                      "it needs: ${needed}")
endif()
message(STATUS "${FILE} needs: ${needed}")
