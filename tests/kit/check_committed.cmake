# SPDX-License-Identifier: Apache-2.0
# Requires each committed file of the kit to be the one the build generated.
#   cmake -DGENERATED_DIR=... "-DFILES=relative=committed|relative=committed" -P check_committed.cmake
cmake_minimum_required(VERSION 3.25)
set(stale "")
string(REPLACE "|" ";" pairs "${FILES}")
foreach(pair IN LISTS pairs)
  string(REPLACE "=" ";" fields "${pair}")
  list(GET fields 0 relative)
  list(GET fields 1 committed)
  file(READ "${GENERATED_DIR}/${relative}" generated_text)
  file(READ "${committed}" committed_text)
  if(NOT generated_text STREQUAL committed_text)
    string(APPEND stale "\n  cp ${GENERATED_DIR}/${relative} ${committed}")
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "the kit's committed files differ from what the library's nodes and "
    "device/kit/kit.conf generate; after a change to either, take the generated ones:${stale}")
endif()
message(STATUS "the committed files are the generated ones")
