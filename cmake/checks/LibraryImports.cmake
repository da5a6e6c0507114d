# SPDX-License-Identifier: Apache-2.0
# vanto_strong_imports(OUT NM LIBRARY): the names that LIBRARY imports and needs
# defined (its undefined dynamic symbols, the weak ones left out), read with NM.
function(vanto_strong_imports out nm library)
  vanto_run_tool(listing "${nm}" --dynamic --undefined-only --format=posix "${library}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ @]+)[^ ]* U ")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
