# SPDX-License-Identifier: Apache-2.0
# Configures the project with VANTO_LIBRARY_ONLY=ON where CLI11, nlohmann_json,
# GoogleTest and Google Benchmark cannot be found (find_package of any of them
# is an error), builds and installs it, and fails unless the install holds the
# library, its headers, its packages and vanto-node-check but no vanto-ctl, and
# the installed vanto-node-check finds the installed library and reports every
# node of an empty directory missing.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DCONFIGURE_ARGUMENTS=-DCMAKE_CXX_COMPILER=...|... [-DEMULATOR=qemu-aarch64|-cpu|max]
#         -P CheckLibraryOnlyBuild.cmake

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(SOURCE_DIR WORK_DIR GENERATOR CONFIGURE_ARGUMENTS)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

set(build "${WORK_DIR}/build")
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")

string(REPLACE "|" ";" configure_arguments "${CONFIGURE_ARGUMENTS}")
set(unavailable "")
foreach(package CLI11 nlohmann_json GTest benchmark)
  list(APPEND unavailable "-DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON")
endforeach()
run_step("configure the library alone, without CLI11, nlohmann_json, GoogleTest, Google Benchmark"
  "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
    -DVANTO_LIBRARY_ONLY=ON -DVANTO_WARNINGS_AS_ERRORS=ON ${unavailable} ${configure_arguments})
run_step("build it" "${CMAKE_COMMAND}" --build "${build}")
run_step("install it" "${CMAKE_COMMAND}" --install "${build}" --prefix "${prefix}")

set(failures "")
foreach(file
    bin/vanto-node-check
    include/zel_vanto_secure.h include/zel_vanto_secure_config.h include/zel_vanto_secure_stamp.h)
  if(NOT EXISTS "${prefix}/${file}")
    list(APPEND failures "the install lacks ${file}")
  endif()
endforeach()
foreach(pattern libzel-vanto-secure.so zel-vanto-secureConfig.cmake zel-vanto-secure.pc)
  file(GLOB_RECURSE found "${prefix}/*/${pattern}")
  if(NOT found)
    list(APPEND failures "the install lacks ${pattern}")
  endif()
endforeach()
file(GLOB_RECURSE extra "${prefix}/*/vanto-ctl" "${prefix}/*/vanto-ctl.1")
if(extra)
  list(APPEND failures "a library-only install holds ${extra}")
endif()

# The installed program, in a directory of its own, finds the installed library
# by its RUNPATH alone.
set(empty_root "${WORK_DIR}/empty-root")
file(MAKE_DIRECTORY "${empty_root}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${prefix}/bin/vanto-node-check" --root "${empty_root}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\tFAIL: not ready for the library: missing" missing_lines "${out}")
list(LENGTH missing_lines missing_count)
if(NOT status EQUAL 1 OR NOT missing_count EQUAL 12 OR NOT out MATCHES "\nsummary\tFAIL: 0 of 12 nodes ready for the library")
  list(APPEND failures
    "the installed vanto-node-check gave status ${status} with ${missing_count} missing nodes:\n${out}${err}")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the library-only build is not as it should be:\n  ${text}")
endif()
message(STATUS "library-only build: configured without CLI11, nlohmann_json, GoogleTest and "
               "Google Benchmark, built, installed; vanto-node-check runs from the install")
