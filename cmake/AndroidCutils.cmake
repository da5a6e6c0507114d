# SPDX-License-Identifier: Apache-2.0
# Android's libcutils as the imported target AndroidCutils::cutils, for the
# socket init hands to a service (android_get_control_socket): the platform's
# on Android, Debian's android-libcutils-dev on a Linux host.
include(AndroidLibrary)
vanto_android_library(AndroidCutils::cutils cutils cutils/sockets.h android-libcutils-dev)
