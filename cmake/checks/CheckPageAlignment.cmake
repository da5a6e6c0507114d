# SPDX-License-Identifier: Apache-2.0
# Fails unless every LOAD segment of each file is aligned to at least
# MINIMUM bytes (16384 for devices with 16 KB pages), read off its program
# headers.
#
#   cmake -DREADELF=... -DFILES=lib.so|program -DMINIMUM=16384 -P CheckPageAlignment.cmake

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(READELF FILES MINIMUM)

set(failures "")
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  execute_process(COMMAND "${READELF}" --program-headers --wide "${file}"
    OUTPUT_VARIABLE segments ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf ${file} failed:\n${errors}")
  endif()
  # Type, offset, virtual and physical address, file and memory size, flags
  # (one to three letters, spaced), alignment.
  string(REGEX MATCHALL "\n +LOAD +[^\n]*" loads "${segments}")
  if(NOT loads)
    list(APPEND failures "${file}: no LOAD segment")
  endif()
  set(alignments "")
  foreach(load IN LISTS loads)
    if(NOT load MATCHES " (0x[0-9a-fA-F]+)$")
      message(FATAL_ERROR "${file}: no alignment in the program header line '${load}'")
    endif()
    math(EXPR alignment "${CMAKE_MATCH_1}")
    list(APPEND alignments "${CMAKE_MATCH_1}")
    if(alignment LESS MINIMUM)
      string(STRIP "${load}" load)
      list(APPEND failures "${file}: a LOAD segment aligned to ${alignment} bytes: ${load}")
    endif()
  endforeach()
  list(JOIN alignments ", " alignments)
  message(STATUS "${file}: LOAD segments aligned to ${alignments}")
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "segments aligned below ${MINIMUM} bytes, which a kernel with larger pages "
                      "cannot map:\n  ${text}")
endif()
