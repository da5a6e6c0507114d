# SPDX-License-Identifier: Apache-2.0
# vanto_require_arguments(NAME...): stops a script run with cmake -P unless
# every -DNAME=... was given.
function(vanto_require_arguments)
  get_filename_component(script "${CMAKE_SCRIPT_MODE_FILE}" NAME_WE)
  foreach(name IN LISTS ARGN)
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${script}: ${name} is not set")
    endif()
  endforeach()
endfunction()
