# SPDX-License-Identifier: Apache-2.0
# Feeds one settings file to every path that reads it, and requires the outcome
# in EXPECTED from each. The paths: scripts/generate_config.sh under every shell
# in SHELLS, as the platform build runs it (the file after config/defaults.conf,
# or with ROLE=defaults in its place); VantoSettings.cmake as a script with
# -DSETTINGS=; and with KIT_GENERATOR, the device kit's generator, which reads
# its own file by the same grammar.
#   "defines A B C D"    every path but the kit's writes the same header, with
#                        those values of the access constant, tick, wrap-high
#                        tick and window;
#   "refuses :REST"      every path fails with one message, the file's path and
#                        REST, and writes nothing;
#   "breaks A B C D|MSG" a file the grammar takes whose values break a relation:
#                        the script writes the header with those values (the
#                        library's compile-time checks refuse it), and CMake,
#                        which checks the relations, fails with MSG.
#   cmake -DSETTINGS=file -DEXPECTED=... -DSHELLS=sh|bash -DSOURCE_DIR=...
#     -DWORK_DIR=... [-DROLE=defaults] [-DKIT_GENERATOR=program|emulator...]
#     -P compare_readers.cmake
include("${SOURCE_DIR}/cmake/checks/CheckScript.cmake")
vanto_require_arguments(SETTINGS EXPECTED SHELLS SOURCE_DIR WORK_DIR)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(template "${SOURCE_DIR}/cmake/zel_vanto_secure_config.h.in")
set(failures "")

# Each path's outcome, under a key of its own: its exit status, the header it
# wrote and the message it stopped with. The script's paths are listed in
# script_readers, those that write a header in header_readers.
string(REPLACE "|" ";" shells "${SHELLS}")
set(script_readers "")
set(settings_files "${SOURCE_DIR}/config/defaults.conf" "${SETTINGS}")
if(ROLE STREQUAL "defaults")
  set(settings_files "${SETTINGS}")
endif()
foreach(shell IN LISTS shells)
  string(MAKE_C_IDENTIFIER "${shell}" key)
  list(APPEND script_readers ${key})
  set(name_${key} "generate_config.sh under ${shell}")
  execute_process(
    COMMAND "${shell}" "${SOURCE_DIR}/scripts/generate_config.sh" "${template}" ${settings_files}
    OUTPUT_FILE "${WORK_DIR}/${key}.h" ERROR_VARIABLE message RESULT_VARIABLE result_${key})
  file(READ "${WORK_DIR}/${key}.h" text_${key})
  # The notice of the default access constant is no refusal.
  string(REGEX REPLACE "zel-vanto-secure: the default access constant[^\n]*\n" "" message "${message}")
  string(REGEX REPLACE "\n$" "" message_${key} "${message}")
endforeach()
set(header_readers ${script_readers})

if(NOT ROLE STREQUAL "defaults")
  list(APPEND header_readers cmake)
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
endif()

set(refusing_readers ${header_readers})
if(DEFINED KIT_GENERATOR)
  list(APPEND refusing_readers kit)
  set(name_kit "vanto_kit_generate")
  string(REPLACE "|" ";" generator "${KIT_GENERATOR}")
  execute_process(COMMAND ${generator} "${SETTINGS}" "${WORK_DIR}/kit"
    OUTPUT_QUIET ERROR_VARIABLE message RESULT_VARIABLE result_kit)
  set(text_kit "")
  if(EXISTS "${WORK_DIR}/kit")
    set(text_kit "files in ${WORK_DIR}/kit")
  endif()
  string(REGEX REPLACE "\n$" "" message_kit "${message}")
endif()

# Requires READER to have written a header with the values in ARGN.
function(require_header reader)
  set(names VANTO_ACCESS_CONSTANT VANTO_STAMP_TICK_US VANTO_STAMP_WRAP_HIGH VANTO_STAMP_WINDOW)
  if(NOT result_${reader} EQUAL 0)
    string(APPEND failures "${name_${reader}} refused the file: ${message_${reader}}\n")
  else()
    foreach(name value IN ZIP_LISTS names ARGN)
      set(written "")
      if(text_${reader} MATCHES "\n#define ${name} ([^\n]*)\n")
        set(written "${CMAKE_MATCH_1}")
      endif()
      if(NOT written STREQUAL value)
        string(APPEND failures
          "${name_${reader}} wrote \"#define ${name} ${written}\" in place of ${value}\n")
      endif()
    endforeach()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Requires READER to have failed with MESSAGE alone, writing nothing.
function(require_refusal reader message)
  if(result_${reader} EQUAL 0)
    string(APPEND failures "${name_${reader}} took the file\n")
  elseif(NOT message_${reader} STREQUAL message)
    string(APPEND failures
      "${name_${reader}} said\n  \"${message_${reader}}\"\nin place of\n  \"${message}\"\n")
  elseif(NOT text_${reader} STREQUAL "")
    string(APPEND failures "${name_${reader}} refused the file but wrote ${text_${reader}}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(values_pattern "([^ |]+) ([^ |]+) ([^ |]+) ([^ |]+)")
if(EXPECTED MATCHES "^defines ${values_pattern}$")
  set(values ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
  list(GET header_readers 0 first)
  foreach(reader IN LISTS header_readers)
    require_header(${reader} ${values})
    if(result_${reader} EQUAL 0 AND NOT text_${reader} STREQUAL text_${first})
      string(APPEND failures "${name_${reader}} wrote another header than ${name_${first}}\n")
    endif()
  endforeach()
elseif(EXPECTED MATCHES "^refuses (.*)$")
  set(expected_message "${SETTINGS}${CMAKE_MATCH_1}")
  foreach(reader IN LISTS refusing_readers)
    require_refusal(${reader} "${expected_message}")
  endforeach()
elseif(EXPECTED MATCHES "^breaks ${values_pattern}\\|(.*)$")
  set(values ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
  set(relation "${CMAKE_MATCH_5}")
  foreach(reader IN LISTS script_readers)
    require_header(${reader} ${values})
  endforeach()
  require_refusal(cmake "${relation}")
else()
  message(FATAL_ERROR
    "EXPECTED=${EXPECTED}: neither \"defines A B C D\", \"refuses :REST\" nor \"breaks A B C D|MSG\"")
endif()

if(NOT failures STREQUAL "")
  # NOTICE keeps the lines as they are; an error's text would be rewrapped.
  file(READ "${SETTINGS}" content)
  message(NOTICE "settings file ${SETTINGS}:\n${content}\n${failures}")
  message(FATAL_ERROR "the readers did not give the expected outcome: ${EXPECTED}")
endif()
