# SPDX-License-Identifier: Apache-2.0
# Compiles the kit's policy with the stand-in base into one binary policy, as
# the platform's build concatenates its policy files and compiles them.
#   cmake -DCHECKPOLICY=... [-DSECILC=...] -DRULE_PARTS=a|b -DCONTEXT_PARTS=c|d
#         [-DEXTRA_PARTS=e|f] [-DLEAVE_OUT=line] -DOUTPUT=dir/sepolicy
#         -P compile_policy.cmake
# RULE_PARTS hold the classes, SIDs, permissions, types and rules; EXTRA_PARTS,
# more rules after them; CONTEXT_PARTS the users and the labels that follow.
# LEAVE_OUT is a whole line of the parts, compiled without it; the compile
# fails when no part holds it, so that a policy meant to lack the line cannot
# silently be the whole one.
# The policy is MLS (-M) for the platform's u:...:s0 labels, and allows the
# kernel's classes that the base does not list (-U allow). checkpolicy
# compiles it; with SECILC, checkpolicy only turns it into CIL (OUTPUT.cil),
# which secilc compiles, as the platform's build does. The policy.conf
# written beside OUTPUT (OUTPUT.conf) is what was compiled.
cmake_minimum_required(VERSION 3.25)
foreach(argument CHECKPOLICY RULE_PARTS CONTEXT_PARTS OUTPUT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "compile_policy.cmake: set -D${argument}=...")
  endif()
endforeach()
string(REPLACE "|" ";" rule_parts "${RULE_PARTS}")
string(REPLACE "|" ";" extra_parts "${EXTRA_PARTS}")
string(REPLACE "|" ";" context_parts "${CONTEXT_PARTS}")

set(policy_conf "${OUTPUT}.conf")
file(WRITE "${policy_conf}" "")
set(left_out FALSE)
foreach(part IN LISTS rule_parts extra_parts context_parts)
  file(READ "${part}" text)
  if(DEFINED LEAVE_OUT)
    # Between newlines, so that only the whole line matches.
    set(padded "\n${text}\n")
    string(REPLACE "\n${LEAVE_OUT}\n" "\n" kept "${padded}")
    if(NOT kept STREQUAL padded)
      set(left_out TRUE)
      string(LENGTH "${kept}" length)
      math(EXPR length "${length} - 2")
      string(SUBSTRING "${kept}" 1 ${length} text)
    endif()
  endif()
  file(APPEND "${policy_conf}" "${text}")
endforeach()
if(DEFINED LEAVE_OUT AND NOT left_out)
  message(FATAL_ERROR "compile_policy.cmake: no part holds the line to leave out:\n  ${LEAVE_OUT}")
endif()

# Version 30 is the one the platform writes.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(GET ARGN 0 tool)
    message(FATAL_ERROR "${tool} failed on ${policy_conf}:\n${output}")
  endif()
endfunction()
if(SECILC)
  run("${CHECKPOLICY}" -C -M -U allow -c 30 -o "${OUTPUT}.cil" "${policy_conf}")
  run("${SECILC}" -M true -U allow -c 30 -o "${OUTPUT}" -f /dev/null "${OUTPUT}.cil")
else()
  run("${CHECKPOLICY}" -M -U allow -c 30 -o "${OUTPUT}" "${policy_conf}")
endif()
message(STATUS "compiled ${OUTPUT}")
