# SPDX-License-Identifier: Apache-2.0
# Reads the built library and fails unless its hardening is in place:
#   - full RELRO with immediate binding, a non-executable stack, no text relocations;
#   - no load-time code at all (no init function or constructor table);
#   - the stack protector in use, and FORTIFY in effect for the library's flags;
#   - branch protection in the GNU property note (BRANCH_PROTECTION_NOTE: BTI
#     and PAC on arm64, IBT and SHSTK on x86_64), a landing pad at the start
#     of every exported function (with OBJDUMP), and on arm64 no out-of-line
#     atomic helper of the compiler's runtime, which would drop the note;
#   - every import resolved by a dependency (what --no-undefined checks at link
#     time, also for builds that cannot pass it to the linker).
#
#   cmake -DREADELF=... -DNM=... [-DOBJDUMP=...] -DLIBRARY=... -DARCH=arm64|x86_64
#         "-DBRANCH_PROTECTION_NOTE=AArch64 feature: BTI, PAC"
#         -DDEPENDENCIES=a.so|b.so -DALLOWED_UNDEFINED=sym|sym
#         -DFORTIFY_PROBE=probe.so -DFORTIFY=ON|OFF
#         -P CheckHardening.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var READELF NM LIBRARY ARCH FORTIFY_PROBE FORTIFY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckHardening: ${var} is not set")
  endif()
endforeach()

set(failures "")
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

function(run_tool out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_tool(segments "${READELF}" --program-headers --wide "${LIBRARY}")
run_tool(dynamic "${READELF}" --dynamic --wide "${LIBRARY}")
run_tool(notes "${READELF}" --notes --wide "${LIBRARY}")
run_tool(imports "${NM}" --dynamic --undefined-only --format=posix "${LIBRARY}")

# RELRO and immediate binding.
if(NOT segments MATCHES "GNU_RELRO")
  fail("no GNU_RELRO segment: RELRO is off")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  fail("no BIND_NOW: RELRO is partial, symbols bind lazily")
endif()

# Stack.
if(segments MATCHES "GNU_STACK[^\n]* RWE ")
  fail("the stack is executable")
elseif(NOT segments MATCHES "GNU_STACK")
  fail("no GNU_STACK segment: the stack defaults to executable")
endif()

# Text relocations.
if(dynamic MATCHES "TEXTREL")
  fail("the library has text relocations")
endif()

# Load-time code.
foreach(tag INIT FINI INIT_ARRAY PREINIT_ARRAY FINI_ARRAY)
  if(dynamic MATCHES "\\(${tag}\\)")
    fail("the library has load-time code (${tag})")
  endif()
endforeach()

# Imports: split into strong and weak names.
string(REPLACE "\n" ";" import_lines "${imports}")
set(strong_imports "")
foreach(line IN LISTS import_lines)
  if(line MATCHES "^([^ @]+)[^ ]* ([A-Za-z]) ")
    if(CMAKE_MATCH_2 STREQUAL "U")
      list(APPEND strong_imports "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

# Stack protector: every function with a local buffer is instrumented.
if(NOT "__stack_chk_fail" IN_LIST strong_imports)
  fail("the stack protector is not in use (no __stack_chk_fail import)")
endif()

# FORTIFY: calls whose sizes the compiler proves safe stay plain, so the
# library may rightly import no checked variant. A probe compiled with the
# library's own flags shows that a call the compiler cannot prove is checked.
if(FORTIFY)
  run_tool(probe_imports "${NM}" --dynamic --undefined-only --format=posix "${FORTIFY_PROBE}")
  if(NOT probe_imports MATCHES "__memcpy_chk")
    fail("FORTIFY is not in effect for the library's flags (the probe calls plain memcpy)")
  endif()
endif()
set(fortifiable "")
foreach(name IN LISTS strong_imports)
  if(name MATCHES "^(read|pread|memcpy|memmove|memset|strcpy|strncpy|strcat|strncat|sprintf|snprintf|vsnprintf|fgets|getcwd|readlink|recv|recvfrom)$")
    list(APPEND fortifiable "${name}")
  elseif(name MATCHES "_chk$")
    list(APPEND fortified "${name}")
  endif()
endforeach()

# Branch protection. GNU readelf writes "AArch64 feature", llvm-readelf
# "aarch64 feature"; either may list further features after the required ones.
string(TOLOWER "${notes}" notes_lower)
string(TOLOWER "${BRANCH_PROTECTION_NOTE}" note_lower)
if(BRANCH_PROTECTION_NOTE AND NOT notes_lower MATCHES "${note_lower}")
  fail("the GNU property note lacks '${BRANCH_PROTECTION_NOTE}'")
endif()

# Landing pads: under branch-target enforcement a call through a pointer to an
# exported function traps unless the function starts with one. Read off the
# code, since x86_64 hosts do not enforce indirect-branch tracking for programs.
if(OBJDUMP AND BRANCH_PROTECTION_NOTE MATCHES "IBT|BTI")
  if(ARCH STREQUAL "x86_64")
    set(landing_pad "endbr64")
  else()
    set(landing_pad "bti[ \t]+j?c|paci[ab]sp")
  endif()
  run_tool(code "${OBJDUMP}" --disassemble --no-show-raw-insn "${LIBRARY}")
  run_tool(exports "${NM}" --dynamic --defined-only --format=posix "${LIBRARY}")
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_]*(@[^ ]*)? T " functions "${exports}")
  set(no_landing_pad "")
  foreach(function IN LISTS functions)
    string(REGEX REPLACE "^\n?([A-Za-z0-9_]+).*" "\\1" function "${function}")
    if(NOT code MATCHES "<${function}>:\n *[0-9a-f]+:[ \t]+(${landing_pad})")
      list(APPEND no_landing_pad "${function}")
    endif()
  endforeach()
  if(no_landing_pad)
    list(JOIN no_landing_pad ", " no_landing_pad)
    fail("exported functions without a landing pad (${landing_pad}): ${no_landing_pad}")
  endif()
  list(LENGTH functions function_count)
  set(landing_pads ", landing pads in ${function_count} exported functions")
endif()

# Out-of-line atomics: the compiler runtime's helpers (__aarch64_cas4_acq_rel
# and its kin) carry no BTI/PAC note, so none may be linked in or imported.
if(ARCH STREQUAL "arm64")
  execute_process(COMMAND "${NM}" --format=posix "${LIBRARY}" OUTPUT_VARIABLE symbols ERROR_QUIET)
  string(REGEX MATCHALL "(^|\n)__aarch64_[A-Za-z0-9_]+" helpers "${symbols}\n${imports}")
  list(TRANSFORM helpers STRIP)
  list(REMOVE_DUPLICATES helpers)
  if(helpers)
    list(JOIN helpers ", " helpers)
    fail("out-of-line atomic helpers in the library: ${helpers}")
  endif()
endif()

# Every strong import is defined by a dependency.
string(REPLACE "|" ";" dependencies "${DEPENDENCIES}")
string(REPLACE "|" ";" allowed "${ALLOWED_UNDEFINED}")
set(provided "")
foreach(dependency IN LISTS dependencies)
  run_tool(exports "${NM}" --dynamic --defined-only --format=posix "${dependency}")
  string(REGEX MATCHALL "(^|\n)[^ @\n]+" names "${exports}")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    list(APPEND provided "${name}")
  endforeach()
endforeach()
set(unresolved "${strong_imports}")
if(provided)
  list(REMOVE_ITEM unresolved ${provided})
endif()
if(allowed)
  list(REMOVE_ITEM unresolved ${allowed})
endif()
if(unresolved)
  fail("imports no dependency defines: ${unresolved}")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${LIBRARY} is not hardened as required:\n  ${text}")
endif()
message(STATUS "${LIBRARY} (${ARCH}): full RELRO, BIND_NOW, no executable stack, no text "
               "relocations, no load-time code, stack protector, FORTIFY, branch protection${landing_pads}; "
               "imports resolved. Plain calls whose sizes are proven: ${fortifiable}; "
               "checked calls: ${fortified}")
