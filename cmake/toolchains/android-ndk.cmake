# SPDX-License-Identifier: Apache-2.0
# Android through the NDK's own toolchain file, wherever the NDK is: see
# cmake/AndroidNdk.cmake for where it is looked for.

include("${CMAKE_CURRENT_LIST_DIR}/../AndroidNdk.cmake")
# Nested configurations (try_compile) read this file again; they see the
# environment, not this configuration's variables.
set(ENV{ANDROID_NDK} "${ANDROID_NDK}")
include("${VANTO_NDK_TOOLCHAIN_FILE}")
