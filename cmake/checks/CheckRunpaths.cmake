# SPDX-License-Identifier: Apache-2.0
# Fails unless every RUNPATH and RPATH of the built library and vanto-ctl, and of
# their installed copies, consists of absolute or $ORIGIN-relative directories:
# the loader takes an empty entry (a leading, trailing or doubled colon) or a
# relative one for a directory relative to the current one.
#
#   cmake -DREADELF=... -DBUILD_DIR=... -DWORK_DIR=... -DFILES=lib.so|program
#         -P CheckRunpaths.cmake
#   FILES are the built files; BUILD_DIR is installed into WORK_DIR/prefix.

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(READELF BUILD_DIR WORK_DIR FILES)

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

set(failures "")
foreach(file IN LISTS files installed)
  vanto_run_tool(dynamic "${READELF}" --dynamic --wide "${file}")
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" path "${entry}")
    if(path STREQUAL "" OR path MATCHES "(^:|::|:$)")
      list(APPEND failures "${file}: an empty entry in [${path}]")
    endif()
    string(REPLACE ":" ";" directories "${path}")
    foreach(directory IN LISTS directories)
      if(NOT directory STREQUAL "" AND NOT directory MATCHES "^(/|\\$ORIGIN(/|$))")
        list(APPEND failures "${file}: a relative entry '${directory}' in [${path}]")
      endif()
    endforeach()
    message(STATUS "${file}: [${path}]")
  endforeach()
endforeach()

vanto_stop_on_failures("search paths the loader would take for the current directory" ${failures})
