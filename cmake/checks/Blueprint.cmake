# SPDX-License-Identifier: Apache-2.0
# Android.bp as the checks that run its genrules read it: a module's text, a
# string expression's value, a cmd property, and Soong's expansion of a
# genrule's variables. Reads SOURCE_DIR/Android.bp once, into blueprint.

file(READ "${SOURCE_DIR}/Android.bp" blueprint)
# A ; would split the text as a CMake list: it is held as another byte until
# a string's value is taken.
string(ASCII 2 blueprint_semicolon)
string(REPLACE ";" "${blueprint_semicolon}" blueprint "${blueprint}")

# blueprint_module(OUT TYPE NAME): the text of Android.bp's module TYPE whose
# name is NAME, from its opening line to its closing brace.
function(blueprint_module out type name)
  string(REGEX MATCHALL "\n${type} {\n[^}]*(\n [^\n]*)*\n}" modules "\n${blueprint}")
  foreach(module IN LISTS modules)
    if(module MATCHES "\n    name: \"${name}\",")
      set(${out} "${module}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${vanto_check_script}: Android.bp has no ${type} ${name}")
endfunction()

# blueprint_string(OUT TEXT): the value of the Blueprint string expression
# TEXT (quoted literals joined by +), its escapes undone.
function(blueprint_string out text)
  string(REGEX MATCHALL "\"([^\"\\\\]|\\\\.)*\"" literals "${text}")
  set(value "")
  string(ASCII 1 backslash)
  foreach(literal IN LISTS literals)
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" literal "${literal}")
    string(REPLACE "\\\\" "${backslash}" literal "${literal}")
    if(literal MATCHES "\\\\[^n\"t]")
      message(FATAL_ERROR "${vanto_check_script}: an escape this check does not know: ${literal}")
    endif()
    string(REPLACE "\\n" "\n" literal "${literal}")
    string(REPLACE "\\t" "\t" literal "${literal}")
    string(REPLACE "\\\"" "\"" literal "${literal}")
    string(REPLACE "${backslash}" "\\" literal "${literal}")
    string(REPLACE "${blueprint_semicolon}" ";" literal "${literal}")
    string(APPEND value "${literal}")
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# blueprint_cmd(OUT TEXT INDENT): the cmd property at INDENT spaces in TEXT.
function(blueprint_cmd out text indent)
  if(NOT text MATCHES "\n${indent}cmd: ([^\n]*(\n${indent}    [^\n]*)*),\n")
    message(FATAL_ERROR "${vanto_check_script}: no cmd in\n${text}")
  endif()
  blueprint_string(value "${CMAKE_MATCH_1}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# soong_expand(OUT COMMAND NAME=VALUE...): COMMAND with Soong's genrule
# variables expanded: $$ is a $, $(NAME) the value given for NAME. Any other $
# is a variable the genrule does not know, which stops the platform build
# before anything runs: OUT is then "soong: " and the reason.
function(soong_expand out command)
  set(expanded "")
  while(command MATCHES "^([^$]*)\\$(.*)$")
    string(APPEND expanded "${CMAKE_MATCH_1}")
    set(rest "${CMAKE_MATCH_2}")
    if(rest MATCHES "^\\$(.*)$")
      string(APPEND expanded "$")
      set(command "${CMAKE_MATCH_1}")
      continue()
    endif()
    if(NOT rest MATCHES "^\\(([^)]*)\\)(.*)$")
      set(${out} "soong: a $ that starts no variable" PARENT_SCOPE)
      return()
    endif()
    set(variable "${CMAKE_MATCH_1}")
    set(command "${CMAKE_MATCH_2}")
    set(known OFF)
    foreach(binding IN LISTS ARGN)
      if(binding MATCHES "^([^=]+)=(.*)$" AND CMAKE_MATCH_1 STREQUAL variable)
        string(APPEND expanded "${CMAKE_MATCH_2}")
        set(known ON)
      endif()
    endforeach()
    if(NOT known)
      set(${out} "soong: unknown variable $(${variable})" PARENT_SCOPE)
      return()
    endif()
  endwhile()
  string(APPEND expanded "${command}")
  set(${out} "${expanded}" PARENT_SCOPE)
endfunction()
