# SPDX-License-Identifier: Apache-2.0
# Runs Android.bp's two settings genrules as a platform build would, on a
# table of Soong config values, hostile ones among them: the product settings
# module's command as its set variables make it (each variable's piece appended
# to the module's own, the value pasted for %s), then the configuration
# header's, each with Soong's variables ($(out), $(location ...), $$) expanded
# and run with sh -c in a directory of its own. A value must never run a
# command, and a value that is not the grammar's number must stop the build,
# naming the settings file's line; good values reach the header, in either
# order of the pieces.
#
# cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -DSHELL=sh -P CheckSoongSettings.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(SOURCE_DIR WORK_DIR SHELL)

include("${CMAKE_CURRENT_LIST_DIR}/Blueprint.cmake")

blueprint_module(settings_module zel_vanto_secure_settings_genrule zel_vanto_secure_product_settings)
blueprint_module(header_module genrule zel_vanto_secure_config_h)
blueprint_cmd(settings_base "${settings_module}" "    ")
blueprint_cmd(header_command "${header_module}" "    ")
# Each variable's own block: "        NAME: {\n            cmd: ...,\n        },"
string(REGEX MATCHALL "\n        [a-z_]+: {\n[^}]*\n        }," variable_blocks "${settings_module}")
foreach(block IN LISTS variable_blocks)
  string(REGEX MATCH "^\n        ([a-z_]+)" name "${block}")
  blueprint_cmd(piece_${CMAKE_MATCH_1} "${block}" "            ")
endforeach()

# case | VARIABLE=VALUE... (, between them; <semicolon> for a ;) | what the
# header defines ("VANTO_NAME value"), or "refused" where the generator must
# stop, naming the settings file's line, or "soong: ..." where the platform
# build stops before anything runs. A value that ran a command would create
# the file "ran".
set(cases
  "defaults||VANTO_ACCESS_CONSTANT 0x5a3c"
  "constant|access_constant=0x1234|VANTO_ACCESS_CONSTANT 0x1234"
  "every_variable|access_constant=4660,stamp_tick_us=500,stamp_wrap_high=1990,stamp_window=9|VANTO_STAMP_TICK_US 500"
  "single_quote|access_constant=0x1234'<semicolon> touch ran<semicolon> echo '|refused"
  "double_quote|access_constant=0x1234\"<semicolon> touch ran<semicolon> echo \"|refused"
  "backquote|stamp_window=50`touch ran`|refused"
  "separator|stamp_tick_us=1000 && touch ran|refused"
  "here_document_end|stamp_tick_us=1000 VANTO_SETTING_END<semicolon> touch ran|refused"
  "backslash|access_constant=0x12\\34|refused"
  "soong_dollar|access_constant=$$(touch ran)|refused"
  "command_substitution|stamp_wrap_high=900 $(touch ran)|soong: unknown variable $(touch ran)"
  "parameter|stamp_wrap_high=$HOME|soong: a $ that starts no variable")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 settings)
  list(GET fields 2 expected)
  string(REPLACE "," ";" settings "${settings}")
  set(dir "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")

  # The pieces in the order given, and then reversed: appending commutes.
  set(orders forward)
  list(LENGTH settings setting_count)
  if(setting_count GREATER 1)
    list(APPEND orders reverse)
  endif()
  foreach(order IN LISTS orders)
    set(ordered "${settings}")
    if(order STREQUAL "reverse")
      list(REVERSE ordered)
    endif()
    set(command "${settings_base}")
    foreach(setting IN LISTS ordered)
      string(REGEX MATCH "^([a-z_]+)=(.*)$" matched "${setting}")
      string(REPLACE "<semicolon>" ";" value "${CMAKE_MATCH_2}")
      string(REPLACE "%s" "${value}" piece "${piece_${CMAKE_MATCH_1}}")
      string(APPEND command "${piece}")
    endforeach()

    set(product "${dir}/product_settings.conf")
    set(header "${dir}/zel_vanto_secure_config.h")
    file(REMOVE "${product}" "${header}")
    soong_expand(settings_run "${command}" "out=${product}")
    set(result "")
    if(settings_run MATCHES "^soong: ")
      set(result "${settings_run}")
    else()
      execute_process(COMMAND "${SHELL}" -c "${settings_run}" WORKING_DIRECTORY "${dir}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(NOT status EQUAL 0)
        list(APPEND failures "${name}: the settings command failed (${status}): ${output}")
        continue()
      endif()
      soong_expand(header_run "${header_command}"
        "location scripts/generate_config.sh=${SOURCE_DIR}/scripts/generate_config.sh"
        "location cmake/zel_vanto_secure_config.h.in=${SOURCE_DIR}/cmake/zel_vanto_secure_config.h.in"
        "location config/defaults.conf=${SOURCE_DIR}/config/defaults.conf"
        "location :zel_vanto_secure_product_settings=${product}"
        "out=${header}")
      execute_process(COMMAND "${SHELL}" -c "${header_run}" WORKING_DIRECTORY "${dir}"
        RESULT_VARIABLE status OUTPUT_VARIABLE ignored ERROR_VARIABLE output)
      if(status EQUAL 0)
        file(READ "${header}" result)
        string(REGEX REPLACE "#define ([A-Z_]+) " "\\1 " result "${result}")
      else()
        set(result "${output}")
      endif()
    endif()

    if(EXISTS "${dir}/ran")
      list(APPEND failures "${name} (${order}): a value ran a command")
    endif()
    if(expected STREQUAL "refused")
      if(NOT result MATCHES "product_settings.conf:[0-9]+: [^\n]+")
        list(APPEND failures "${name} (${order}): not refused, naming the line:\n${result}")
      elseif(EXISTS "${header}")
        file(SIZE "${header}" size)
        if(size GREATER 0)
          list(APPEND failures "${name} (${order}): refused, yet a header was written")
        endif()
      endif()
      string(REGEX MATCH "product_settings.conf:[^\n]*" result "${result}")
    else()
      string(FIND "${result}" "${expected}" found)
      if(found EQUAL -1)
        list(APPEND failures "${name} (${order}): expected \"${expected}\", got:\n${result}")
      endif()
      set(result "${expected}")
    endif()
  endforeach()
  message(STATUS "${name}: ${result}")
endforeach()

vanto_stop_on_failures("Android.bp's settings genrules" ${failures})
