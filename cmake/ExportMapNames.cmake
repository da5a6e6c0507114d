# SPDX-License-Identifier: Apache-2.0
# vanto_export_map_names(OUT MAP...): the names that version scripts make
# global, in order. A name stands alone on its line ("name;"); "#" starts a
# comment.
function(vanto_export_map_names out)
  set(names "")
  foreach(map IN LISTS ARGN)
    file(STRINGS "${map}" lines)
    set(global OFF)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      if(line STREQUAL "global:")
        set(global ON)
      elseif(line STREQUAL "local:" OR line MATCHES "^}")
        set(global OFF)
      elseif(global AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*);$")
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
