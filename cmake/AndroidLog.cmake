# SPDX-License-Identifier: Apache-2.0
# Android's log library as the imported target AndroidLog::log: the NDK's (or
# platform's) liblog on Android, Debian's android-liblog-dev on a Linux host,
# where log lines go to stderr.

if(TARGET AndroidLog::log)
  return()
endif()

if(ANDROID)
  find_library(ANDROID_LOG_LIBRARY log REQUIRED)
  add_library(AndroidLog::log UNKNOWN IMPORTED)
  set_target_properties(AndroidLog::log PROPERTIES IMPORTED_LOCATION "${ANDROID_LOG_LIBRARY}")
  return()
endif()

find_path(ANDROID_LOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android)
find_library(ANDROID_LOG_LIBRARY NAMES log PATH_SUFFIXES android)
if(NOT ANDROID_LOG_INCLUDE_DIR OR NOT ANDROID_LOG_LIBRARY)
  message(FATAL_ERROR
    "Android's log library was not found (header android/log.h and liblog under an "
    "'android' directory). On Debian install it with: apt-get install android-liblog-dev"
    " (for a cross build, android-liblog-dev:<arch>).")
endif()
add_library(AndroidLog::log UNKNOWN IMPORTED)
set_target_properties(AndroidLog::log PROPERTIES
  IMPORTED_LOCATION "${ANDROID_LOG_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ANDROID_LOG_INCLUDE_DIR}")
message(STATUS "zel-vanto-secure: logging through ${ANDROID_LOG_LIBRARY}")
