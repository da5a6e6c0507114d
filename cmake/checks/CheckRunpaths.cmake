# SPDX-License-Identifier: Apache-2.0
# Fails if scanelf finds a search path it calls a security problem in the built
# library and vanto-ctl, or in their installed copies: an empty entry (a
# leading, trailing or doubled colon) or a relative one, which the loader takes
# for a directory relative to the current one, or a world-writable directory.
#
#   cmake -DSCANELF=... -DBUILD_DIR=... -DWORK_DIR=... -DFILES=lib.so|program
#         -P CheckRunpaths.cmake
#   FILES are the built files; BUILD_DIR is installed into WORK_DIR/prefix.

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(SCANELF BUILD_DIR WORK_DIR FILES)

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
vanto_run_tool(install_log "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

vanto_list_argument(files FILES)
set(installed "")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(GLOB_RECURSE copies "${prefix}/*/${name}")
  if(NOT copies)
    message(FATAL_ERROR "the install has no ${name}")
  endif()
  list(APPEND installed ${copies})
endforeach()

# scanelf reports what it finds wrong on standard error, one line each, and
# still exits 0; on standard output each file's RPATH or RUNPATH.
execute_process(COMMAND "${SCANELF}" -q -C -B -F "%r %F" -r ${files} ${installed}
  OUTPUT_VARIABLE paths ERROR_VARIABLE problems RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${vanto_check_script}: scanelf failed (${status}):\n${problems}")
endif()
message(STATUS "search paths:\n${paths}")
string(REGEX MATCHALL "[^\n]+" problems "${problems}")
vanto_stop_on_failures("search paths the loader would take for the current directory" ${problems})
