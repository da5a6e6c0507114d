# SPDX-License-Identifier: Apache-2.0
# What every check script run with cmake -P shares: its arguments checked, its
# list arguments split, and the tools it reads files with run so that a failure
# names the command. Messages start with the script's own name.
#   include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")

get_filename_component(vanto_check_script "${CMAKE_SCRIPT_MODE_FILE}" NAME_WE)

# vanto_require_arguments(NAME...): stops the script unless every -DNAME=... was
# given.
function(vanto_require_arguments)
  foreach(name IN LISTS ARGN)
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${vanto_check_script}: ${name} is not set")
    endif()
  endforeach()
endfunction()

# vanto_list_argument(OUT NAME): the argument NAME, a list separated by |
# (a ; would split the command line), as a CMake list.
function(vanto_list_argument out name)
  string(REPLACE "|" ";" list "${${name}}")
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

# vanto_run_tool(OUT COMMAND...): runs COMMAND and stores its standard output in
# OUT; stops the script, naming the command and showing what it printed, when
# it fails.
function(vanto_run_tool out)
  execute_process(COMMAND ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${vanto_check_script}: failed (${status}): ${command}\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# vanto_stop_on_failures(HEADLINE [FAILURE...]): when any FAILURE is given,
# stops the script with HEADLINE and each failure on a line of its own.
function(vanto_stop_on_failures headline)
  if(ARGN)
    list(JOIN ARGN "\n  " text)
    message(FATAL_ERROR "${vanto_check_script}: ${headline}:\n  ${text}")
  endif()
endfunction()
