# SPDX-License-Identifier: Apache-2.0
# Writes help2man's include file for vanto-ctl's manual page (OUTPUT) from
# TEMPLATE: a section per subcommand from the program's own help pages, FILES
# from the device kit's node table (TABLE, taken from the library's paths;
# none when TABLE is empty), and EXIT STATUS from the paragraph of --help that
# gives it.
#   cmake -DCTL=vanto-ctl -DTEMPLATE=... [-DTABLE=nodes.tsv] -DOUTPUT=... -P VantoCtlManInclude.cmake

# Text as roff: backslashes escaped, and a line that starts with a dot or a
# quote kept from reading as a request.
function(vanto_roff_text variable text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

function(vanto_ctl_output variable)
  execute_process(COMMAND "${CTL}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vanto-ctl ${ARGN} gave ${status}")
  endif()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# The names a help page lists under "Subcommands:", one a line: "  cpu-boost  Raise ...".
function(vanto_listed_subcommands variable page)
  string(REPLACE "\n" ";" lines "${page}")
  set(names "")
  set(in_list OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Subcommands")
      set(in_list ON)
    elseif(in_list AND line STREQUAL "")
      break()
    elseif(in_list AND line MATCHES "^  ([a-z][a-z-]*)( |$)")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${variable} "${names}" PARENT_SCOPE)
endfunction()

vanto_ctl_output(overview --help)
vanto_listed_subcommands(listed "${overview}")
if(NOT listed)
  message(FATAL_ERROR "vanto-ctl --help lists no subcommand")
endif()

# A section per subcommand; a group of them ("sandbox") gets one per action.
set(sections "")
foreach(subcommand IN LISTS listed)
  vanto_ctl_output(page ${subcommand} --help)
  vanto_listed_subcommands(actions "${page}")
  set(topics "${subcommand}")
  if(actions)
    list(TRANSFORM actions PREPEND "${subcommand} " OUTPUT_VARIABLE topics)
  endif()
  foreach(topic IN LISTS topics)
    string(REPLACE " " ";" words "${topic}")
    vanto_ctl_output(page ${words} --help)
    vanto_roff_text(page "${page}")
    string(APPEND sections "[SUBCOMMAND ${topic}]\n.nf\n${page}.fi\n")
  endforeach()
endforeach()

set(files "")
if(DEFINED TABLE AND NOT TABLE STREQUAL "")
  file(STRINGS "${TABLE}" rows)
  list(POP_FRONT rows)
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" columns "${row}")
    list(GET columns 0 node)
    list(GET columns 2 cpu)
    list(GET columns 3 path)
    list(GET columns 4 real_path)
    if(NOT cpu STREQUAL "-")
      set(node "${node} of CPU ${cpu}")
    endif()
    string(REPLACE "_" " " node "${node}")
    set(entry ".TP\n.I ${path}\nThe ${node} node")
    if(NOT real_path STREQUAL path)
      string(APPEND entry " (on the kit's device: ${real_path})")
    endif()
    string(APPEND files "${entry}.\n")
  endforeach()
endif()
string(APPEND files ".TP\n.I DIR/.vanto-sandbox\nThe marker of a sandbox that sandbox init made.\n")

# The exit status paragraph of --help, as one paragraph of the page.
string(REGEX MATCH "Exit status: [^\n]*(\n[^\n]+)*" exit_status "${overview}")
if(exit_status STREQUAL "")
  message(FATAL_ERROR "vanto-ctl --help gives no exit status")
endif()
string(REGEX REPLACE "^Exit status: " "" exit_status "${exit_status}")
string(REPLACE "\n" " " exit_status "${exit_status}")
vanto_roff_text(exit_status "${exit_status}")

file(READ "${TEMPLATE}" text)
# The template's own comment lines, at its top, stay out of the page.
string(REGEX REPLACE "^(#[^\n]*\n)+" "" text "${text}")
string(REPLACE "@SUBCOMMAND_SECTIONS@" "${sections}" text "${text}")
string(REPLACE "@FILES@" "${files}" text "${text}")
string(REPLACE "@EXIT_STATUS@" "${exit_status}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
