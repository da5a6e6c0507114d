# SPDX-License-Identifier: Apache-2.0
# The built library's hardening as the ELF tools report it, held to what the
# build asks for. checksec: full RELRO (a GNU_RELRO segment and immediate
# binding), a non-executable stack, the stack protector in use, and FORTIFY in
# effect for the library's flags. scanelf: no text relocations, and no
# load-time code (no init function, no constructor table) in the library or in
# any of OBJECTS. Code at unload (the destructor that unmaps the capture
# claim's page) is allowed.
#
# Calls whose sizes the compiler proves safe stay plain, so the library may
# rightly import no checked variant: FORTIFY_PROBE, compiled with the library's
# own flags, shows that a call the compiler cannot prove is checked.
#   cmake -DCHECKSEC=... -DSCANELF=... -DLIBRARY=... -DOBJECTS=a.o|b.o
#         -DFORTIFY_PROBE=probe.so -DFORTIFY=ON|OFF -P CheckElfHardening.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(CHECKSEC SCANELF LIBRARY OBJECTS FORTIFY_PROBE FORTIFY)

# checksec_report(OUT FILE): checksec's JSON verdicts on FILE.
function(checksec_report out file)
  vanto_run_tool(json "${CHECKSEC}" --output=json "--file=${file}")
  string(JSON report GET "${json}" "${file}")
  set(${out} "${report}" PARENT_SCOPE)
endfunction()

set(failures "")
checksec_report(library "${LIBRARY}")
# verdict | what must be reported | the failure otherwise
set(verdicts
  "relro|full|RELRO is not full (checksec: relro %s): no GNU_RELRO, or lazy binding"
  "nx|yes|the stack is executable (checksec: nx %s)"
  "canary|yes|the stack protector is not in use (checksec: canary %s)")
foreach(row IN LISTS verdicts)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 key)
  list(GET fields 1 expected)
  list(GET fields 2 failure)
  string(JSON reported GET "${library}" "${key}")
  if(NOT reported STREQUAL expected)
    string(REPLACE "%s" "${reported}" failure "${failure}")
    list(APPEND failures "${failure}")
  endif()
endforeach()
if(FORTIFY)
  checksec_report(probe "${FORTIFY_PROBE}")
  string(JSON probe_fortified GET "${probe}" fortify_source)
  if(NOT probe_fortified STREQUAL "yes")
    list(APPEND failures
      "FORTIFY is not in effect for the library's flags (checksec: the probe's fortify_source ${probe_fortified})")
  endif()
endif()

vanto_run_tool(textrel "${SCANELF}" -B -F "%t#F" -t "${LIBRARY}")
if(textrel MATCHES "TEXTREL")
  list(APPEND failures "the library has text relocations (scanelf: TEXTREL)")
endif()
vanto_list_argument(objects OBJECTS)
foreach(section .init .init_array .preinit_array .ctors)
  # One line per file that has the section: "SECTION FILE".
  vanto_run_tool(found "${SCANELF}" -q -B -F "%k %F" -k "${section}" "${LIBRARY}" ${objects})
  string(REGEX MATCHALL "[^\n]+" lines "${found}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^ ]+ " "" file "${line}")
    get_filename_component(name "${file}" NAME)
    list(APPEND failures "load-time code: ${name} has a ${section} section (scanelf)")
  endforeach()
endforeach()

vanto_stop_on_failures("${LIBRARY} is not hardened as required" ${failures})
string(JSON fortified GET "${library}" fortified)
string(JSON fortifiable GET "${library}" fortify-able)
list(LENGTH objects object_count)
if(FORTIFY)
  set(fortify_state "FORTIFY in effect (${fortified} of the library's ${fortifiable} fortifiable")
  string(APPEND fortify_state " calls checked, the others' sizes proven)")
else()
  set(fortify_state "FORTIFY not asked for")
endif()
message(STATUS "${LIBRARY}: full RELRO, non-executable stack, stack protector, ${fortify_state}; "
               "no text relocations, no load-time code in it or its ${object_count} objects")
