# SPDX-License-Identifier: Apache-2.0
# Feeds one settings file to scripts/generate_config.sh (under every shell in
# SHELLS) and to VantoSettings.cmake as a script, and requires the outcome in
# EXPECTED from each: "defines A B C D", the same header from all with those
# values of the access constant, tick, wrap-high tick and window; or
# "refuses :REST", a failure whose one message is the file's path and REST.
#   cmake -DSETTINGS=file -DEXPECTED=... -DSHELLS=sh|bash -DSOURCE_DIR=...
#     -DWORK_DIR=... -P compare_readers.cmake
include("${SOURCE_DIR}/cmake/checks/CheckScript.cmake")
vanto_require_arguments(SETTINGS EXPECTED SHELLS SOURCE_DIR WORK_DIR)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(template "${SOURCE_DIR}/cmake/zel_vanto_secure_config.h.in")
set(failures "")

# Each reader's outcome, under a key of its own: its exit status, the header
# it wrote and the message it stopped with.
string(REPLACE "|" ";" shells "${SHELLS}")
set(readers "")
foreach(shell IN LISTS shells)
  string(MAKE_C_IDENTIFIER "${shell}" key)
  list(APPEND readers ${key})
  set(name_${key} "generate_config.sh under ${shell}")
  execute_process(
    COMMAND "${shell}" "${SOURCE_DIR}/scripts/generate_config.sh" "${template}" "${SETTINGS}"
    OUTPUT_FILE "${WORK_DIR}/${key}.h" ERROR_VARIABLE message RESULT_VARIABLE result_${key})
  file(READ "${WORK_DIR}/${key}.h" text_${key})
  string(REGEX REPLACE "\n$" "" message_${key} "${message}")
endforeach()

list(APPEND readers cmake)
set(name_cmake "VantoSettings.cmake")
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DSETTINGS=${SETTINGS}" "-DOUTPUT=${WORK_DIR}/cmake.h"
    -P "${SOURCE_DIR}/cmake/VantoSettings.cmake"
  OUTPUT_QUIET ERROR_VARIABLE message RESULT_VARIABLE result_cmake)
set(text_cmake "")
if(EXISTS "${WORK_DIR}/cmake.h")
  file(READ "${WORK_DIR}/cmake.h" text_cmake)
endif()
# CMake indents an error's text, wraps it at blanks and adds the call stack.
if(message MATCHES "\\(message\\):\n(.*)$")
  string(REGEX REPLACE "\n(Call Stack|\n).*$" "" message "${CMAKE_MATCH_1}")
  string(REPLACE "\n  " " " message "${message}")
  string(STRIP "${message}" message)
endif()
set(message_cmake "${message}")

if(EXPECTED MATCHES "^defines ([^ ]+) ([^ ]+) ([^ ]+) ([^ ]+)$")
  set(names VANTO_ACCESS_CONSTANT VANTO_STAMP_TICK_US VANTO_STAMP_WRAP_HIGH VANTO_STAMP_WINDOW)
  set(values ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
  list(GET readers 0 first)
  foreach(reader IN LISTS readers)
    if(NOT result_${reader} EQUAL 0)
      string(APPEND failures "${name_${reader}} refused the file: ${message_${reader}}\n")
      continue()
    endif()
    foreach(name value IN ZIP_LISTS names values)
      set(written "")
      if(text_${reader} MATCHES "\n#define ${name} ([^\n]*)\n")
        set(written "${CMAKE_MATCH_1}")
      endif()
      if(NOT written STREQUAL value)
        string(APPEND failures
          "${name_${reader}} wrote \"#define ${name} ${written}\" in place of ${value}\n")
      endif()
    endforeach()
    if(NOT text_${reader} STREQUAL text_${first})
      string(APPEND failures "${name_${reader}} wrote another header than ${name_${first}}\n")
    endif()
  endforeach()
elseif(EXPECTED MATCHES "^refuses (.*)$")
  set(expected_message "${SETTINGS}${CMAKE_MATCH_1}")
  foreach(reader IN LISTS readers)
    if(result_${reader} EQUAL 0)
      string(APPEND failures "${name_${reader}} took the file\n")
    elseif(NOT message_${reader} STREQUAL expected_message)
      string(APPEND failures
        "${name_${reader}} said\n  \"${message_${reader}}\"\nin place of\n  \"${expected_message}\"\n")
    elseif(NOT text_${reader} STREQUAL "")
      string(APPEND failures "${name_${reader}} refused the file but wrote a header\n")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "EXPECTED=${EXPECTED}: neither \"defines A B C D\" nor \"refuses :REST\"")
endif()

if(NOT failures STREQUAL "")
  # NOTICE keeps the lines as they are; an error's text would be rewrapped.
  file(READ "${SETTINGS}" content)
  message(NOTICE "settings file ${SETTINGS}:\n${content}\n${failures}")
  message(FATAL_ERROR "the readers did not give the expected outcome: ${EXPECTED}")
endif()
