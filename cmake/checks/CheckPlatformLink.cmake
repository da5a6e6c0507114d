# SPDX-License-Identifier: Apache-2.0
# Links the library the way the platform links Android.bp's cc_library_shared:
# its sources and version script, clang and lld, -Wl,--fatal-warnings and
# -Wl,--no-undefined-version, and with CFI the platform's own second map that
# exports __cfi_check. Both links must succeed with exactly the maps' names
# exported, and the two maps the platform build rejects must fail: one that
# names __cfi_check itself, and one that names a symbol the objects lack.
#
# cmake -DCLANG=clang++ -DLLD=ld.lld -DNM=nm -DSOURCE_DIR=<repository>
#       -DINCLUDE_DIRS=a|b -DWORK_DIR=<scratch> -P CheckPlatformLink.cmake

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(CLANG LLD NM SOURCE_DIR INCLUDE_DIRS WORK_DIR)

# The library's module in Android.bp: its sources and its version script.
file(READ "${SOURCE_DIR}/Android.bp" blueprint)
string(FIND "${blueprint}" "\ncc_library_shared {" start)
if(start EQUAL -1)
  message(FATAL_ERROR "Android.bp has no cc_library_shared")
endif()
string(SUBSTRING "${blueprint}" ${start} -1 module)
string(FIND "${module}" "\n}" end)
string(SUBSTRING "${module}" 0 ${end} module)
if(NOT module MATCHES "\n    srcs: \\[([^]]*)\\]")
  message(FATAL_ERROR "Android.bp: the library's module lists no srcs")
endif()
string(REGEX MATCHALL "\"[^\"]+\"" sources "${CMAKE_MATCH_1}")
string(REPLACE "\"" "" sources "${sources}")
if(NOT module MATCHES "\n    version_script: \"([^\"]+)\"")
  message(FATAL_ERROR "Android.bp: the library's module has no version_script")
endif()
set(library_map "${SOURCE_DIR}/${CMAKE_MATCH_1}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The map that the platform adds to CFI builds (its "{ global: __cfi_check; };"
# laid out one name to a line, as the exported-symbol check reads maps).
set(platform_map "${WORK_DIR}/cfi_exports.map")
file(WRITE "${platform_map}" "{\n  global:\n    __cfi_check;\n};\n")
# The library's map with one more global name: __cfi_check, or a name defined
# nowhere.
file(READ "${library_map}" library_map_text)
foreach(extra __cfi_check not_in_the_library)
  string(REGEX REPLACE "global:\n" "global:\n    ${extra};\n" text "${library_map_text}")
  set(map_naming_${extra} "${WORK_DIR}/naming${extra}.map")
  file(WRITE "${map_naming_${extra}}" "${text}")
endforeach()

set(common_flags -std=c++20 -O2 -fPIC -fno-exceptions -fno-rtti -fvisibility=hidden)
set(cfi_flags -flto -fsanitize=cfi -fsanitize-cfi-cross-dso -fvisibility=hidden)
set(link_flags -fuse-ld=lld "--ld-path=${LLD}" -shared -nostdlib
    -Wl,--fatal-warnings -Wl,--no-undefined-version)
set(include_flags "-I${SOURCE_DIR}/src" "-I${SOURCE_DIR}/src/rules/include" "-I${SOURCE_DIR}/include")
vanto_list_argument(include_dirs INCLUDE_DIRS)
foreach(dir IN LISTS include_dirs)
  list(APPEND include_flags "-I${dir}")
endforeach()

set(flags_plain "")
set(flags_cfi ${cfi_flags})
foreach(kind plain cfi)
  file(MAKE_DIRECTORY "${WORK_DIR}/${kind}")
  set(objects_${kind} "")
  foreach(source IN LISTS sources)
    string(MAKE_C_IDENTIFIER "${source}" object)
    set(object "${WORK_DIR}/${kind}/${object}.o")
    vanto_run_tool(compiled "${CLANG}" ${common_flags} ${flags_${kind}} ${include_flags}
      -c "${SOURCE_DIR}/${source}" -o "${object}")
    list(APPEND objects_${kind} "${object}")
  endforeach()
endforeach()

# name | objects | version scripts | what lld must say ("" for a link that succeeds)
set(cases
  "plain|plain|library_map|"
  "cfi|cfi|library_map,platform_map|"
  "cfi_map_naming_cfi_check|cfi|map_naming___cfi_check,platform_map|attempt to reassign symbol '__cfi_check' of VER_NDX_GLOBAL"
  "plain_map_naming_cfi_check|plain|map_naming___cfi_check|to symbol '__cfi_check' failed: symbol not defined"
  "plain_map_naming_a_missing_name|plain|map_naming_not_in_the_library|to symbol 'not_in_the_library' failed: symbol not defined")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 kind)
  list(GET fields 2 map_variables)
  list(LENGTH fields field_count)
  set(expected "")
  if(field_count GREATER 3)
    list(GET fields 3 expected)
  endif()

  string(REPLACE "," ";" map_variables "${map_variables}")
  set(maps "")
  set(script_flags "")
  foreach(variable IN LISTS map_variables)
    list(APPEND maps "${${variable}}")
    list(APPEND script_flags "-Wl,--version-script=${${variable}}")
  endforeach()
  set(library "${WORK_DIR}/${name}/libzel-vanto-secure.so")
  file(MAKE_DIRECTORY "${WORK_DIR}/${name}")
  execute_process(
    COMMAND "${CLANG}" ${flags_${kind}} ${link_flags} ${objects_${kind}} ${script_flags}
      -o "${library}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)

  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: the platform's link fails:\n${output}")
      continue()
    endif()
    list(JOIN maps "|" map_list)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" "-DNM=${NM}" "-DLIBRARY=${library}" "-DMAPS=${map_list}"
        -P "${CMAKE_CURRENT_LIST_DIR}/CheckExportedSymbols.cmake"
      RESULT_VARIABLE status OUTPUT_VARIABLE exports ERROR_VARIABLE exports)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: links, but with the wrong exports:\n${exports}")
      continue()
    endif()
    message(STATUS "${name}: links, exporting exactly the maps' names")
  else()
    string(FIND "${output}" "${expected}" found)
    if(status EQUAL 0 OR found EQUAL -1)
      message(SEND_ERROR
        "${name}: expected the link to fail with \"${expected}\"; status ${status}:\n${output}")
      continue()
    endif()
    string(REGEX MATCH "error: [^\n]*" line "${output}")
    message(STATUS "${name}: refused as expected: ${line}")
  endif()
endforeach()
