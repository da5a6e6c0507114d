# SPDX-License-Identifier: Apache-2.0
# Fails unless the manual page PAGE has a section for each subcommand in
# SUBCOMMANDS ("cpu-boost|sandbox init"), FILES naming each path in PATHS,
# EXAMPLES and EXIT STATUS.
#
#   cmake -DPAGE=vanto-ctl.1 "-DSUBCOMMANDS=a|b" "-DPATHS=p|q" -P CheckManPage.cmake

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/CheckScript.cmake")
vanto_require_arguments(PAGE SUBCOMMANDS PATHS)

file(READ "${PAGE}" page)
string(REPLACE "|" ";" subcommands "${SUBCOMMANDS}")
string(REPLACE "|" ";" paths "${PATHS}")
set(missing "")
foreach(subcommand IN LISTS subcommands)
  string(TOUPPER "${subcommand}" title)
  string(FIND "${page}" ".SH \"SUBCOMMAND ${title}\"\n" at)
  if(at LESS 0)
    list(APPEND missing "the section of ${subcommand}")
  endif()
endforeach()
foreach(section IN ITEMS "FILES" "EXAMPLES" "\"EXIT STATUS\"")
  string(FIND "${page}" ".SH ${section}\n" at)
  if(at LESS 0)
    list(APPEND missing "section ${section}")
  endif()
endforeach()
string(FIND "${page}" ".SH FILES\n" files_at)
string(SUBSTRING "${page}" ${files_at} -1 files)
foreach(path IN LISTS paths)
  string(FIND "${files}" ".I ${path}\n" at)
  if(at LESS 0)
    list(APPEND missing "FILES entry ${path}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "${PAGE} lacks ${missing}")
endif()
