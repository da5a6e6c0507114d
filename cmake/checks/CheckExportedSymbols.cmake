# SPDX-License-Identifier: Apache-2.0
# Fails unless the dynamic symbol table of LIBRARY defines exactly the global
# names of the version scripts in MAPS (a |-separated list), ignoring version
# nodes.
#   cmake -DNM=... -DLIBRARY=... -DMAPS=a.map.txt|b.map.txt -P CheckExportedSymbols.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../ExportMapNames.cmake")
vanto_require_arguments(NM LIBRARY MAPS)

vanto_run_tool(listing "${NM}" --dynamic --defined-only --format=posix "${LIBRARY}")
vanto_list_argument(maps MAPS)
vanto_export_map_names(expected ${maps})
string(REPLACE "\n" ";" lines "${listing}")
set(defined "")
set(version_nodes "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ @]+)(@+[^ ]*)? ([A-Za-z]) ")
    set(name "${CMAKE_MATCH_1}")
    set(kind "${CMAKE_MATCH_3}")
    # A version node is an absolute symbol named after the node itself
    # (llvm-nm also prints the node as its own version: "NODE@@NODE").
    if(kind STREQUAL "A" AND (NOT CMAKE_MATCH_2 OR CMAKE_MATCH_2 STREQUAL "@@${name}"))
      list(APPEND version_nodes "${name}")
    else()
      list(APPEND defined "${name}")
    endif()
  endif()
endforeach()

set(unexpected "${defined}")
list(REMOVE_ITEM unexpected ${expected})
set(missing "${expected}")
list(REMOVE_ITEM missing ${defined})

if(unexpected OR missing)
  message(FATAL_ERROR
    "${LIBRARY} exports the wrong set of names.\n"
    "  not part of the interface: ${unexpected}\n"
    "  missing: ${missing}")
endif()
list(LENGTH defined count)
message(STATUS "${LIBRARY}: exactly the ${count} interface names are exported "
               "(version nodes: ${version_nodes})")
