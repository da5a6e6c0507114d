# SPDX-License-Identifier: Apache-2.0
# Holds the names of the libraries that FILE needs (its DT_NEEDED entries, as
# scanelf lists them) to ALLOWED, a regular expression every name must match
# as a whole, and to REFUSED, one that no name may match: what a program may
# rely on finding on a device, and what a library must not bring into its
# clients' processes.
#
#   cmake -DSCANELF=... -DFILE=program ["-DALLOWED=regex"] ["-DREFUSED=regex"]
#         -P CheckNeededLibraries.cmake

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(SCANELF FILE)

vanto_run_tool(listing "${SCANELF}" -B -F "%n#F" -n "${FILE}")
string(STRIP "${listing}" listing)
string(REPLACE "," ";" needed "${listing}")
set(failures "")
foreach(name IN LISTS needed)
  if(DEFINED ALLOWED AND NOT name MATCHES "^(${ALLOWED})$")
    list(APPEND failures "${name}, which ${ALLOWED} does not allow")
  endif()
  if(DEFINED REFUSED AND name MATCHES "^(${REFUSED})$")
    list(APPEND failures "${name}, which ${REFUSED} refuses")
  endif()
endforeach()
list(JOIN needed ", " needed)
vanto_stop_on_failures("${FILE} needs (of ${needed})" ${failures})
message(STATUS "${FILE} needs: ${needed}")
