# SPDX-License-Identifier: Apache-2.0
# Which folders of the source tree each folder's code may reach through its
# include path, read off the build's compile commands. vanto-ctl reaches the
# library only through the shared rules target, the models and the node
# directory are included from support/ alone, and no folder's own helpers are
# reached through another folder's include path. Build-tree and system
# directories are not judged.
#   cmake -DSOURCE_DIR=... -DCOMPILE_COMMANDS=.../compile_commands.json
#         -P CheckIncludeBoundaries.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(SOURCE_DIR COMPILE_COMMANDS)

# Rows of "FOLDER|ALLOWED..." (FOLDER relative to the source tree, the longest
# matching folder wins; ALLOWED the source folders its include path may name).
set(boundaries
  "src|src src/rules/include include"
  # vanto-ctl and vanto-node-check share the device check of device/check.
  "client/ctl|client/ctl client/library include src/rules/include device/check service/protocol/include"
  # The loaded library of the programs that drive it; it escapes the words of
  # its errors as the device check does.
  "client/library|client/library include src/rules/include device/check"
  # The boost service's messages are pure and shared by the service, its client
  # library and vanto-ctl.
  "service/protocol|service/protocol/include include"
  "service/client|service/client service/protocol/include include"
  # vanto-boostd loads the library as vanto-ctl does and reads the node table.
  "service/boostd|service/boostd service/protocol/include client/library include src/rules/include"
  "support|support include"
  "bench|bench support include"
  "fuzz|fuzz support include service/protocol/include"
  # Both derive the node list from the shared rules' node table; the check
  # mints a stamp as a client does. The kit's generator also takes a device's
  # CPU words by the shared rule.
  "device/check|device/check include src/rules/include"
  "device/generator|device/generator include src/rules/include"
  "tests|tests support include"
  # vanto-ctl's tests include the pure functions they test.
  "tests/client|tests tests/client support include client/ctl client/library device/check"
  "tests/node_check|tests tests/client support include device/check src/rules/include"
  "tests/kit|tests device/generator support include"
  # The shared rules' own tests.
  "tests/rules|tests support include src/rules/include"
  # The service's tests drive its messages and its arbiter directly; the
  # arbiter's requests name the node table's indexes.
  "tests/service|tests tests/service support include service/protocol/include service/boostd src/rules/include client/library"
  "tests/device|tests tests/client support include")

get_filename_component(build_dir "${COMPILE_COMMANDS}" DIRECTORY)
set(source_build_dir "${SOURCE_DIR}/build")
file(READ "${COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(failures "")
foreach(index RANGE ${last})
  string(JSON file GET "${commands}" ${index} file)
  string(JSON command ERROR_VARIABLE no_command GET "${commands}" ${index} command)
  if(no_command)
    string(JSON arguments GET "${commands}" ${index} arguments)
    string(REGEX REPLACE "^\\[|\\]$" "" command "${arguments}")
  endif()
  file(RELATIVE_PATH file "${SOURCE_DIR}" "${file}")
  if(file MATCHES "^\\.\\./")
    continue()
  endif()

  set(folder "")
  set(allowed "")
  foreach(row IN LISTS boundaries)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 candidate)
    list(GET fields 1 candidate_allowed)
    string(LENGTH "${candidate}" length)
    string(LENGTH "${folder}" folder_length)
    if(file MATCHES "^${candidate}/" AND length GREATER folder_length)
      set(folder "${candidate}")
      string(REPLACE " " ";" allowed "${candidate_allowed}")
    endif()
  endforeach()
  if(folder STREQUAL "")
    continue()
  endif()

  string(REGEX MATCHALL "(-I|-isystem ?)[^ \"]+" directories "${command}")
  foreach(directory IN LISTS directories)
    string(REGEX REPLACE "^(-I|-isystem ?)" "" directory "${directory}")
    cmake_path(NORMAL_PATH directory)
    string(REGEX REPLACE "/$" "" directory "${directory}")
    cmake_path(IS_PREFIX SOURCE_DIR "${directory}" NORMALIZE in_source)
    cmake_path(IS_PREFIX build_dir "${directory}" NORMALIZE in_build)
    cmake_path(IS_PREFIX source_build_dir "${directory}" NORMALIZE in_build_trees)
    if(NOT in_source OR in_build OR in_build_trees)
      continue()
    endif()
    file(RELATIVE_PATH directory "${SOURCE_DIR}" "${directory}")
    if(NOT directory IN_LIST allowed)
      list(APPEND failures "${file} (in ${folder}/) has ${directory}/ on its include path")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES failures)
vanto_stop_on_failures("code reaches folders it may not include from" ${failures})
message("${vanto_check_script}: every folder includes only what it may (${count} compile commands)")
