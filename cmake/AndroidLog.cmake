# SPDX-License-Identifier: Apache-2.0
# Android's log library as the imported target AndroidLog::log: the NDK's (or
# platform's) liblog on Android, Debian's android-liblog-dev on a Linux host,
# where log lines go to stderr.
include(AndroidLibrary)
vanto_android_library(AndroidLog::log log android/log.h android-liblog-dev)
