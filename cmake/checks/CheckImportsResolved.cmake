# SPDX-License-Identifier: Apache-2.0
# Fails unless every name that the built library imports and needs is defined
# by one of DEPENDENCIES or listed in ALLOWED_UNDEFINED: what --no-undefined
# checks at link time, also for builds that cannot pass it to the linker.
#   cmake -DNM=... -DLIBRARY=... -DDEPENDENCIES=a.so|b.so -DALLOWED_UNDEFINED=sym|sym
#         -P CheckImportsResolved.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(NM LIBRARY DEPENDENCIES ALLOWED_UNDEFINED)

# The names the library imports and needs defined: its undefined dynamic
# symbols, the weak ones left out.
vanto_run_tool(listing "${NM}" --dynamic --undefined-only --format=posix "${LIBRARY}")
string(REPLACE "\n" ";" lines "${listing}")
set(unresolved "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ @]+)[^ ]* U ")
    list(APPEND unresolved "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(LENGTH unresolved import_count)
vanto_list_argument(dependencies DEPENDENCIES)
vanto_list_argument(allowed ALLOWED_UNDEFINED)
foreach(dependency IN LISTS dependencies)
  vanto_run_tool(exports "${NM}" --dynamic --defined-only --format=posix "${dependency}")
  string(REGEX MATCHALL "(^|\n)[^ @\n]+" names "${exports}")
  list(TRANSFORM names STRIP)
  if(names)
    list(REMOVE_ITEM unresolved ${names})
  endif()
endforeach()
if(allowed)
  list(REMOVE_ITEM unresolved ${allowed})
endif()

if(unresolved)
  vanto_stop_on_failures("${LIBRARY} is not hardened as required"
    "imports no dependency defines: ${unresolved}")
endif()
set(dependency_names "")
foreach(dependency IN LISTS dependencies)
  get_filename_component(name "${dependency}" NAME)
  list(APPEND dependency_names "${name}")
endforeach()
list(JOIN dependency_names ", " dependency_names)
message(STATUS "${LIBRARY}: its ${import_count} imports are resolved by ${dependency_names}")
