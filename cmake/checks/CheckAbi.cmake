# SPDX-License-Identifier: Apache-2.0
# The library's ABI against its committed baseline: the exported functions and
# variables with their types and sizes, their version node and the SONAME, as
# libabigail reads them from the library's debug information and its public
# headers. Any difference fails until the baseline is rewritten on purpose.
#
#   check: cmake -DABIDIFF=... -DLIBRARY=... -DBASELINE=... -DHEADERS=<include dir>
#                -P CheckAbi.cmake
#   write: cmake -DABIDW=... -DLIBRARY=... -DBASELINE=... -DHEADERS=<include dir>
#                -DSOURCE_DIR=<repository> -DWRITE=ON -P CheckAbi.cmake
#
# The baseline leaves out the architecture, the build's paths and the source
# locations, so that it holds for every 64-bit target and every checkout.

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(LIBRARY BASELINE HEADERS)
if(WRITE)
  vanto_require_arguments(ABIDW SOURCE_DIR)
else()
  vanto_require_arguments(ABIDIFF)
endif()

# Types only as far as the interface reaches them and the public headers define
# them; no architecture, so that one baseline serves x86_64 and arm64.
set(interface_only --drop-private-types --exported-interfaces-only --no-architecture)

if(WRITE)
  vanto_run_tool(abi "${ABIDW}" ${interface_only} --hd "${HEADERS}" --no-corpus-path
    --no-comp-dir-path --no-elf-needed --no-show-locs --type-id-style hash "${LIBRARY}")
  if(NOT abi MATCHES "<function-decl ")
    message(FATAL_ERROR "${LIBRARY} carries no debug information to describe its ABI")
  endif()
  # Each translation unit is named by its compiler's path; keep it relative.
  string(REPLACE "path='${SOURCE_DIR}/" "path='" abi "${abi}")
  # abidiff recognises the file by its first element: the notes go last.
  file(WRITE "${BASELINE}" "${abi}"
    "<!-- SPDX-License-Identifier: Apache-2.0 -->\n"
    "<!-- Written by scripts/update_abi.sh; rewrite it that way, never by hand. -->\n")
  message(STATUS "wrote ${BASELINE}")
  return()
endif()

execute_process(
  COMMAND "${ABIDIFF}" ${interface_only} --fail-no-debug-info --hd2 "${HEADERS}"
    "${BASELINE}" "${LIBRARY}"
  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
math(EXPR tool_error "${status} & 1")
if(tool_error)
  message(FATAL_ERROR "${ABIDIFF} cannot compare ${LIBRARY} with ${BASELINE}:\n${report}")
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR
    "${LIBRARY} differs from the ABI baseline ${BASELINE} (abidiff status ${status}):\n"
    "${report}\n"
    "If the change is meant, rewrite the baseline with scripts/update_abi.sh and commit it.")
endif()
message(STATUS "${LIBRARY}: the ABI matches ${BASELINE}")
