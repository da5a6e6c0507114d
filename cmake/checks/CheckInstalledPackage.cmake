# SPDX-License-Identifier: Apache-2.0
# Installs BUILD_DIR into a prefix under WORK_DIR, then builds and runs the
# consumer in CONSUMER_DIR against it twice: once configured with
# find_package, once compiled with the flags pkg-config gives. Also runs the
# installed vanto-ctl, which must find the installed library through its RUNPATH,
# and with MAN_PAGE on looks for its manual page.
#
# cmake -DBUILD_DIR= -DWORK_DIR= -DCONSUMER_DIR= -DGENERATOR= -DC_COMPILER=
#       -DPKG_CONFIG= [-DMAN_PAGE=ON] -P CheckInstalledPackage.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(BUILD_DIR WORK_DIR CONSUMER_DIR GENERATOR C_COMPILER PKG_CONFIG)

# Runs one step of the check, keeping what it printed in step_output.
function(run_step what)
  vanto_run_tool(output ${ARGN})
  message(STATUS "${what}: ok")
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

run_step("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(file
    include/zel_vanto_secure.h include/zel_vanto_secure_config.h include/zel_vanto_secure_stamp.h
    include/zel_vanto_client.h bin/vanto-ctl bin/vanto-boostd)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
if(MAN_PAGE)
  set(man_page "${prefix}/share/man/man1/vanto-ctl.1")
  if(NOT EXISTS "${man_page}")
    message(FATAL_ERROR "the install lacks share/man/man1/vanto-ctl.1")
  endif()
  file(READ "${man_page}" man_text)
  if(NOT man_text MATCHES "sandbox init" OR NOT man_text MATCHES "Exit status")
    message(FATAL_ERROR "the manual page lacks the subcommands or the exit status")
  endif()
endif()
file(GLOB_RECURSE libraries "${prefix}/*/libzel-vanto-secure.so")
file(GLOB_RECURSE pc_files "${prefix}/*/zel-vanto-secure.pc")
file(GLOB_RECURSE config_files "${prefix}/*/zel-vanto-secureConfig.cmake")
list(LENGTH libraries library_count)
if(NOT library_count EQUAL 1 OR NOT pc_files OR NOT config_files)
  message(FATAL_ERROR "the install lacks the library, its .pc file or its CMake package")
endif()
get_filename_component(library_dir "${libraries}" DIRECTORY)
get_filename_component(pc_dir "${pc_files}" DIRECTORY)

# The licence: its text with the documentation, declared by the .pc file (and
# by the CMake package, which the consumer checks).
file(GLOB_RECURSE licence_files "${prefix}/*/doc/zel-vanto-secure/LICENSE")
file(SHA256 "${CONSUMER_DIR}/../../LICENSE" licence_hash)
if(NOT licence_files OR NOT licence_files MATCHES "^[^;]+$")
  message(FATAL_ERROR "the install lacks the licence text: ${licence_files}")
endif()
file(SHA256 "${licence_files}" installed_licence_hash)
file(STRINGS "${pc_files}" pc_licence REGEX "^License: ")
if(NOT installed_licence_hash STREQUAL licence_hash OR NOT pc_licence STREQUAL "License: Apache-2.0")
  message(FATAL_ERROR "the install's licence is not the project's: ${licence_files}, ${pc_licence}")
endif()

# find_package
set(package_build "${WORK_DIR}/find-package")
run_step("configure the consumer with find_package"
  "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${package_build}" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}")
run_step("build the consumer with find_package" "${CMAKE_COMMAND}" --build "${package_build}")
run_step("run the consumer built with find_package" "${package_build}/vanto_consumer")

# pkg-config
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dir}")
run_step("pkg-config" "${PKG_CONFIG}" --cflags --libs zel-vanto-secure)
separate_arguments(pkg_flags UNIX_COMMAND "${step_output}")
# The .pc file finds the prefix from its own place.
string(REGEX MATCH "-I([^ \n]+)" include_flag "${step_output}")
file(REAL_PATH "${CMAKE_MATCH_1}" pkg_include_dir)
file(REAL_PATH "${prefix}/include" installed_include_dir)
if(NOT pkg_include_dir STREQUAL installed_include_dir)
  message(FATAL_ERROR "pkg-config points elsewhere than the install: ${step_output}")
endif()
set(pkg_consumer "${WORK_DIR}/pkg-config-consumer")
run_step("compile the consumer with pkg-config"
  "${C_COMPILER}" -std=c11 "${CONSUMER_DIR}/consumer.c" ${pkg_flags}
    -o "${pkg_consumer}")
run_step("run the consumer built with pkg-config"
  "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${library_dir}" "${pkg_consumer}")

# The installed vanto-ctl loads the installed library by its bare file name:
# with every node emptied, a CPU reset leaves exactly one node holding "0".
set(sandbox "${WORK_DIR}/sandbox")
run_step("installed vanto-ctl: sandbox init" "${prefix}/bin/vanto-ctl" sandbox init "${sandbox}")
file(GLOB_RECURSE nodes "${sandbox}/*")
foreach(node IN LISTS nodes)
  file(WRITE "${node}" "")
endforeach()
run_step("installed vanto-ctl: cpu-reset" "${prefix}/bin/vanto-ctl" --root "${sandbox}" cpu-reset 3)
set(reset_nodes "")
foreach(node IN LISTS nodes)
  file(READ "${node}" text)
  if(text STREQUAL "0")
    list(APPEND reset_nodes "${node}")
  endif()
endforeach()
list(LENGTH reset_nodes reset_count)
if(NOT reset_count EQUAL 1 OR NOT reset_nodes MATCHES "/cpu3/")
  message(FATAL_ERROR "installed vanto-ctl reset these nodes: ${reset_nodes}")
endif()
