# SPDX-License-Identifier: Apache-2.0
# vanto_android_library(<target> <name> <header> <package>)
# One of Android's libraries as an imported target: the NDK's (or platform's)
# on Android, a Debian android-*-dev package on a Linux host, which keeps the
# header and the library under an 'android' directory. Sets the cache
# variables ANDROID_<NAME>_LIBRARY and ANDROID_<NAME>_INCLUDE_DIR.
function(vanto_android_library target name header package)
  if(TARGET ${target})
    return()
  endif()
  string(TOUPPER "${name}" upper)
  set(library_variable ANDROID_${upper}_LIBRARY)
  set(include_variable ANDROID_${upper}_INCLUDE_DIR)
  add_library(${target} UNKNOWN IMPORTED GLOBAL)
  if(ANDROID)
    find_library(${library_variable} ${name} REQUIRED)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${${library_variable}}")
    return()
  endif()
  find_path(${include_variable} ${header} PATH_SUFFIXES android)
  find_library(${library_variable} NAMES ${name} PATH_SUFFIXES android)
  if(NOT ${include_variable} OR NOT ${library_variable})
    message(FATAL_ERROR
      "Android's lib${name} was not found (header ${header} and lib${name} under an "
      "'android' directory). On Debian install it with: apt-get install ${package}"
      " (for a cross build, ${package}:<arch>).")
  endif()
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${${library_variable}}"
    INTERFACE_INCLUDE_DIRECTORIES "${${include_variable}}")
  message(STATUS "zel-vanto-secure: lib${name} from ${${library_variable}}")
endfunction()
