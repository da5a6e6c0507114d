# SPDX-License-Identifier: Apache-2.0
# The built library's branch protection: BRANCH_PROTECTION_NOTE in its GNU
# property note (BTI and PAC on arm64, IBT and SHSTK on x86_64; empty where the
# build asks for none), a landing pad at the start of every exported function
# (read off the code with OBJDUMP, when given), and on arm64 no out-of-line
# atomic helper of the compiler's runtime, which would drop the note.
#   cmake -DREADELF=... -DNM=... [-DOBJDUMP=...] -DLIBRARY=... -DARCH=arm64|x86_64
#         "-DBRANCH_PROTECTION_NOTE=AArch64 feature: BTI, PAC" -P CheckBranchProtection.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(READELF NM LIBRARY ARCH BRANCH_PROTECTION_NOTE)

set(failures "")

# GNU readelf writes "AArch64 feature", llvm-readelf "aarch64 feature"; either
# may list further features after the required ones.
vanto_run_tool(notes "${READELF}" --notes --wide "${LIBRARY}")
string(TOLOWER "${notes}" notes_lower)
string(TOLOWER "${BRANCH_PROTECTION_NOTE}" note_lower)
if(BRANCH_PROTECTION_NOTE AND NOT notes_lower MATCHES "${note_lower}")
  list(APPEND failures "the GNU property note lacks '${BRANCH_PROTECTION_NOTE}'")
endif()

# Landing pads: under branch-target enforcement a call through a pointer to an
# exported function traps unless the function starts with one. Read off the
# code, since x86_64 hosts do not enforce indirect-branch tracking for programs.
set(landing_pads "")
if(OBJDUMP AND BRANCH_PROTECTION_NOTE MATCHES "IBT|BTI")
  if(ARCH STREQUAL "x86_64")
    set(landing_pad "endbr64")
  else()
    set(landing_pad "bti[ \t]+j?c|paci[ab]sp")
  endif()
  vanto_run_tool(code "${OBJDUMP}" --disassemble --no-show-raw-insn "${LIBRARY}")
  vanto_run_tool(exports "${NM}" --dynamic --defined-only --format=posix "${LIBRARY}")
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
    list(APPEND failures
      "exported functions without a landing pad (${landing_pad}): ${no_landing_pad}")
  endif()
  list(LENGTH functions function_count)
  set(landing_pads ", landing pads in ${function_count} exported functions")
endif()

# Out-of-line atomics: the compiler runtime's helpers (__aarch64_cas4_acq_rel
# and its kin) carry no BTI/PAC note, so none may be linked in or imported. A
# stripped library has no symbol table of its own, hence no check of nm's status.
if(ARCH STREQUAL "arm64")
  execute_process(COMMAND "${NM}" --format=posix "${LIBRARY}" OUTPUT_VARIABLE symbols ERROR_QUIET)
  vanto_run_tool(imports "${NM}" --dynamic --undefined-only --format=posix "${LIBRARY}")
  string(REGEX MATCHALL "(^|\n)__aarch64_[A-Za-z0-9_]+" helpers "${symbols}\n${imports}")
  list(TRANSFORM helpers STRIP)
  list(REMOVE_DUPLICATES helpers)
  if(helpers)
    list(JOIN helpers ", " helpers)
    list(APPEND failures "out-of-line atomic helpers in the library: ${helpers}")
  endif()
endif()

vanto_stop_on_failures("${LIBRARY} is not hardened as required" ${failures})
if(BRANCH_PROTECTION_NOTE)
  message(STATUS "${LIBRARY} (${ARCH}): branch protection (${BRANCH_PROTECTION_NOTE})${landing_pads}")
else()
  message(STATUS "${LIBRARY} (${ARCH}): no branch protection asked for${landing_pads}")
endif()
