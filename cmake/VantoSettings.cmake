# SPDX-License-Identifier: Apache-2.0
# Build-time settings shared by the library and every trusted client that mints
# stamps. They are checked here, once, and written into one generated header
# (zel_vanto_secure_config.h) that both sides include.
#
# Included by the build; also runs on its own to generate the header for
# another build system, from the defaults or from a product's settings file:
#   cmake [-DSETTINGS=product.conf] [-DVANTO_ACCESS_CONSTANT=...] \
#     -DOUTPUT=dir/zel_vanto_secure_config.h -P VantoSettings.cmake

cmake_minimum_required(VERSION 3.25)

# Settings files are read by scripts/generate_config.sh alone, the reader that
# the platform build runs too; so is the value of a cache variable.
set(vanto_settings_reader "${CMAKE_CURRENT_LIST_DIR}/../scripts/generate_config.sh")
set(vanto_defaults_file "${CMAKE_CURRENT_LIST_DIR}/../config/defaults.conf")
set(vanto_setting_names
  VANTO_ACCESS_CONSTANT VANTO_STAMP_TICK_US VANTO_STAMP_WRAP_HIGH VANTO_STAMP_WINDOW)

# Runs the reader with ARGN; stops the configuration with its message.
function(vanto_run_settings_reader out)
  execute_process(COMMAND sh "${vanto_settings_reader}" ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# Sets PREFIX<NAME> to each setting's value, in decimal, from the files in
# ARGN: the first sets every setting, later ones may set some again.
function(vanto_read_settings prefix)
  vanto_run_settings_reader(output --values ${ARGN})
  foreach(name IN LISTS vanto_setting_names)
    if(NOT output MATCHES "(^|\n)${name}=([0-9]+)\n")
      message(FATAL_ERROR "the settings reader printed no value of ${name}:\n${output}")
    endif()
    set(${prefix}${name} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endforeach()
endfunction()

vanto_read_settings(vanto_default_ "${vanto_defaults_file}")
set(VANTO_DEFAULT_ACCESS_CONSTANT "${vanto_default_VANTO_ACCESS_CONSTANT}")

if(CMAKE_SCRIPT_MODE_FILE)
  # A product's file may set some of the settings; -D wins over both.
  set(vanto_base vanto_default_)
  if(DEFINED SETTINGS)
    vanto_read_settings(vanto_product_ "${vanto_defaults_file}" "${SETTINGS}")
    set(vanto_base vanto_product_)
  endif()
  foreach(setting IN LISTS vanto_setting_names)
    if(NOT DEFINED ${setting})
      set(${setting} "${${vanto_base}${setting}}")
    endif()
  endforeach()
else()
  set(VANTO_ACCESS_CONSTANT "${VANTO_DEFAULT_ACCESS_CONSTANT}" CACHE STRING
      "16-bit access constant mixed into every stamp (decimal or 0x hex); set one per product")
  set(VANTO_STAMP_TICK_US "${vanto_default_VANTO_STAMP_TICK_US}" CACHE STRING
      "Microseconds per stamp tick; must divide one second evenly")
  set(VANTO_STAMP_WRAP_HIGH "${vanto_default_VANTO_STAMP_WRAP_HIGH}" CACHE STRING
      "Tick count near the end of a second above which a stamp may be carried into the next second")
  set(VANTO_STAMP_WINDOW "${vanto_default_VANTO_STAMP_WINDOW}" CACHE STRING
      "Accepted age of a stamp, in ticks; must be below the wrap-low tick count")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${vanto_defaults_file}" "${vanto_settings_reader}")
endif()

# The value of SETTING as the reader takes it, in decimal, into OUT.
function(vanto_parse_setting SETTING OUT)
  vanto_run_settings_reader(value --value ${SETTING} "${${SETTING}}")
  string(STRIP "${value}" value)
  set(${OUT} "${value}" PARENT_SCOPE)
endfunction()

vanto_parse_setting(VANTO_ACCESS_CONSTANT vanto_access_constant)
vanto_parse_setting(VANTO_STAMP_TICK_US vanto_tick_us)
vanto_parse_setting(VANTO_STAMP_WRAP_HIGH vanto_wrap_high)
vanto_parse_setting(VANTO_STAMP_WINDOW vanto_window)

if(vanto_tick_us EQUAL 0)
  message(FATAL_ERROR "VANTO_STAMP_TICK_US must not be 0")
endif()
math(EXPR vanto_second_remainder "1000000 % ${vanto_tick_us}")
if(NOT vanto_second_remainder EQUAL 0)
  message(FATAL_ERROR
    "VANTO_STAMP_TICK_US=${VANTO_STAMP_TICK_US} does not divide one second (1000000 us) evenly")
endif()
math(EXPR vanto_period "1000000 / ${vanto_tick_us}")
if(vanto_period GREATER_EQUAL 32768)
  message(FATAL_ERROR
    "VANTO_STAMP_TICK_US=${VANTO_STAMP_TICK_US} gives ${vanto_period} ticks per second; "
    "tick counts must stay below 32768 (a tick of at least 31 us)")
endif()

if(vanto_wrap_high EQUAL 0 OR vanto_wrap_high GREATER_EQUAL vanto_period)
  message(FATAL_ERROR
    "VANTO_STAMP_WRAP_HIGH=${VANTO_STAMP_WRAP_HIGH} must lie between 1 and "
    "${vanto_period} - 1 (the ticks of one second)")
endif()
math(EXPR vanto_wrap_low "${vanto_period} - ${vanto_wrap_high}")
if(vanto_wrap_low GREATER_EQUAL vanto_wrap_high)
  message(FATAL_ERROR
    "VANTO_STAMP_WRAP_HIGH=${VANTO_STAMP_WRAP_HIGH} must lie in the second half of the "
    "${vanto_period} ticks of a second (wrap-low would be ${vanto_wrap_low})")
endif()

if(vanto_window EQUAL 0)
  message(FATAL_ERROR "VANTO_STAMP_WINDOW must not be 0: no stamp would ever pass")
endif()
if(vanto_window GREATER_EQUAL vanto_wrap_low)
  message(FATAL_ERROR
    "VANTO_STAMP_WINDOW=${VANTO_STAMP_WINDOW} must be below the wrap-low tick count "
    "${vanto_wrap_low} (ticks per second ${vanto_period} - VANTO_STAMP_WRAP_HIGH)")
endif()

if(vanto_access_constant EQUAL VANTO_DEFAULT_ACCESS_CONSTANT)
  math(EXPR vanto_default_hex "${VANTO_DEFAULT_ACCESS_CONSTANT}" OUTPUT_FORMAT HEXADECIMAL)
  message(NOTICE
    "zel-vanto-secure: the default access constant ${vanto_default_hex} is in use; "
    "every product should set its own with -DVANTO_ACCESS_CONSTANT=...")
endif()

math(EXPR vanto_access_constant_hex "${vanto_access_constant}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR vanto_window_us "${vanto_window} * ${vanto_tick_us}")
message(STATUS
  "zel-vanto-secure: ${vanto_period} ticks of ${vanto_tick_us} us per second, "
  "stamps accepted for ${vanto_window} ticks (${vanto_window_us} us), "
  "wrap zone ${vanto_wrap_high}..${vanto_wrap_low}")

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT OUTPUT)
    message(FATAL_ERROR "set -DOUTPUT=<path of zel_vanto_secure_config.h>")
  endif()
  set(vanto_config_header "${OUTPUT}")
else()
  set(VANTO_CONFIG_INCLUDE_DIR "${PROJECT_BINARY_DIR}/generated/include")
  set(vanto_config_header "${VANTO_CONFIG_INCLUDE_DIR}/zel_vanto_secure_config.h")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/zel_vanto_secure_config.h.in" "${vanto_config_header}" @ONLY)
