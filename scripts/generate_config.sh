#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes the configuration header from its template and a settings file, for
# build systems that do not run CMake (the platform's Android.bp). The library's
# compile-time checks enforce the relations between the values.
# Usage: generate_config.sh TEMPLATE SETTINGS > zel_vanto_secure_config.h
set -eu
template=$1
settings=$2

value() {
  sed -n "s/^$1=\\([0-9A-Fa-fx]*\\)[[:space:]]*\$/\\1/p" "$settings"
}

access_constant=$(printf '0x%x' "$(value VANTO_ACCESS_CONSTANT)")
sed -e "s/@vanto_access_constant_hex@/$access_constant/" \
    -e "s/@vanto_tick_us@/$(value VANTO_STAMP_TICK_US)/" \
    -e "s/@vanto_wrap_high@/$(value VANTO_STAMP_WRAP_HIGH)/" \
    -e "s/@vanto_window@/$(value VANTO_STAMP_WINDOW)/" \
    "$template"
