# SPDX-License-Identifier: Apache-2.0
# Runs Android.bp's genrule of the loader's symbol header as a platform build
# would, and holds the names it lists, in their order, to those of the header
# the CMake build generated from the same version script; vanto-boostd's
# module names the same interface version and program version as the build.
#
# cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -DSHELL=sh
#       -DBUILT_HEADER=<the build's library_symbols.h> -DINTERFACE_VERSION=<version node>
#       -DVERSION=<the project's version> -P CheckSoongLibrarySymbols.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(SOURCE_DIR WORK_DIR SHELL BUILT_HEADER INTERFACE_VERSION VERSION)

include("${CMAKE_CURRENT_LIST_DIR}/Blueprint.cmake")

blueprint_module(module genrule zel_vanto_boostd_library_symbols_h)
blueprint_cmd(command "${module}" "    ")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(header "${WORK_DIR}/library_symbols.h")
soong_expand(run "${command}"
  "location src/libzel-vanto-secure.map.txt=${SOURCE_DIR}/src/libzel-vanto-secure.map.txt"
  "location client/library/library_symbols.h.in=${SOURCE_DIR}/client/library/library_symbols.h.in"
  "out=${header}")
if(run MATCHES "^soong: ")
  vanto_stop_on_failures("the genrule does not expand" "${run}")
endif()
execute_process(COMMAND "${SHELL}" -c "${run}" WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE status ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  vanto_stop_on_failures("the genrule failed" "${status}: ${output}")
endif()

# The header's array size and the quoted names it lists.
function(listed_names out file)
  file(READ "${file}" text)
  string(REGEX MATCH "std::array<std::string_view, ([0-9]+)>" ignored "${text}")
  set(names "size ${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "\"[A-Za-z_][A-Za-z0-9_]*\"" quoted "${text}")
  list(APPEND names ${quoted})
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

listed_names(platform "${header}")
listed_names(built "${BUILT_HEADER}")
if(NOT platform STREQUAL built)
  vanto_stop_on_failures("the platform's symbol header differs from the build's"
    "platform: ${platform}" "build: ${built}")
endif()
blueprint_module(boostd cc_binary vanto-boostd)
foreach(definition "VANTO_INTERFACE_VERSION=${INTERFACE_VERSION}" "VANTO_VERSION=${VERSION}")
  string(REGEX REPLACE "=(.*)$" "=\\\\\"\\1\\\\\"" quoted "${definition}")
  string(FIND "${boostd}" "\"-D${quoted}\"" at)
  if(at EQUAL -1)
    vanto_stop_on_failures("vanto-boostd's module does not define the build's value"
      "-D${definition}")
  endif()
endforeach()

list(LENGTH built count)
math(EXPR count "${count} - 1")
message("${vanto_check_script}: the genrule lists the build's ${count} names, in its order")
