# SPDX-License-Identifier: Apache-2.0
# Finds the Android NDK: the first of ANDROID_NDK (cache variable or
# environment), ANDROID_NDK_HOME and ANDROID_NDK_ROOT that is set. Sets
# VANTO_NDK_TOOLCHAIN_FILE to its build/cmake/android.toolchain.cmake, or stops
# the configuration with one line saying what is missing.

if(NOT ANDROID_NDK)
  foreach(variable ANDROID_NDK ANDROID_NDK_HOME ANDROID_NDK_ROOT)
    if(NOT "$ENV{${variable}}" STREQUAL "")
      set(ANDROID_NDK "$ENV{${variable}}")
      break()
    endif()
  endforeach()
endif()
if(NOT ANDROID_NDK)
  message(FATAL_ERROR "no Android NDK: set ANDROID_NDK, ANDROID_NDK_HOME or ANDROID_NDK_ROOT")
endif()

set(VANTO_NDK_TOOLCHAIN_FILE "${ANDROID_NDK}/build/cmake/android.toolchain.cmake")
if(NOT EXISTS "${VANTO_NDK_TOOLCHAIN_FILE}")
  message(FATAL_ERROR " not an Android NDK (no build/cmake/android.toolchain.cmake): ${ANDROID_NDK}")
endif()
