# SPDX-License-Identifier: Apache-2.0
# Runs the platform build's generator of the configuration header as
# Android.bp does: the default settings, then one file per product setting
# (each given NAME=VALUE becomes one), and one file for a setting the product
# left alone. Prints the header and what the generator said, or "no notice"
# when it said nothing, for the test to match.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... "-DSETTINGS=NAME=VALUE NAME=VALUE"
#         -P run_generate_config.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/not_set.conf" "# not set by the product\n")
set(product_files "${WORK_DIR}/not_set.conf")
separate_arguments(settings UNIX_COMMAND "${SETTINGS}")
foreach(setting IN LISTS settings)
  string(REGEX REPLACE "=.*" "" name "${setting}")
  file(WRITE "${WORK_DIR}/${name}.conf" "${setting}\n")
  list(APPEND product_files "${WORK_DIR}/${name}.conf")
endforeach()
execute_process(
  COMMAND sh "${SOURCE_DIR}/scripts/generate_config.sh"
    "${SOURCE_DIR}/cmake/zel_vanto_secure_config.h.in" "${SOURCE_DIR}/config/defaults.conf"
    ${product_files}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE header
  ERROR_VARIABLE said)
if(said STREQUAL "")
  set(said "no notice")
endif()
message("${header}${said}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "generate_config.sh exited with ${result}")
endif()
