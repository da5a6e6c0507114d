# SPDX-License-Identifier: Apache-2.0
# Lints the kit's policy with selint, which is made for the reference policy's
# layout: a policy module per .te file, opened by policy_module(). The
# platform's policy has no modules, so each file is linted in a copy that
# starts with that line, beside copies of the stand-in base that tell selint
# the platform's types, classes and permissions.
#   cmake -DSELINT=... -DCONFIG=selint.conf "-DPOLICY=a.te|b.te" "-DBASE=dir"
#         -DWORK_DIR=... -P run_selint.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" policy_files "${POLICY}")
file(REMOVE_RECURSE "${WORK_DIR}")

function(copy_as_module source destination_dir)
  get_filename_component(name "${source}" NAME_WE)
  file(READ "${source}" text)
  file(WRITE "${destination_dir}/${name}.te" "policy_module(${name}, 1.0)\n${text}")
endfunction()

foreach(policy_file IN LISTS policy_files)
  copy_as_module("${policy_file}" "${WORK_DIR}/kit")
endforeach()
file(GLOB base_policy_files "${BASE}/*.te")
foreach(base_file IN LISTS base_policy_files)
  copy_as_module("${base_file}" "${WORK_DIR}/base")
endforeach()
file(COPY "${BASE}/security_classes" "${BASE}/access_vectors" DESTINATION "${WORK_DIR}/base")

file(GLOB linted "${WORK_DIR}/kit/*.te")
execute_process(
  COMMAND "${SELINT}" --source --fail --summary --color=off --config=${CONFIG}
    --context=${WORK_DIR}/base ${linted}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "selint found issues in the kit's policy (lines count from the copy's "
    "added first line):\n${output}")
endif()
message(STATUS "${output}")
