#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes the configuration header from its template and settings files, for
# build systems that do not run CMake (the platform's Android.bp). Each file
# follows the grammar written at the head of config/defaults.conf, read here as
# cmake/VantoSettingsFile.cmake reads it: anything else stops with the file,
# the line number and the reason, and nothing is written. The first file sets
# every setting; each later one may set some again, and the last that sets one
# wins: the platform build passes a product's own there. The library's
# compile-time checks enforce the relations between the values.
# Usage: generate_config.sh TEMPLATE SETTINGS [PRODUCT_SETTINGS...] > zel_vanto_secure_config.h
set -eu
export LC_ALL=C
template=$1
shift
blank=$(printf ' \t')

fail() {
  printf '%s\n' "$1" >&2
  exit 1
}

trim() {
  text=${1#"${1%%[!"$blank"]*}"}
  printf '%s' "${text%"${text##*[!"$blank"]}"}"
}

# Prints TEXT's value in decimal, or stops saying why TEXT is no value of NAME.
# A decimal number has no leading 0, which C would read as octal.
# Usage: setting_value WHERE NAME TEXT
setting_value() {
  case $3 in
    0[xX] | 0[xX]*[!0-9A-Fa-f]* | [1-9]*[!0-9]*) digits= ;;
    0[xX]*)
      digits=${3#??}
      digits=${digits#"${digits%%[!0]*}"}
      digits=0x${digits:-0}
      ;;
    0 | [1-9]*) digits=$3 ;;
    *) digits= ;;
  esac
  if [ -z "$digits" ]; then
    fail "$1: $2=\"$3\" is not a whole number (decimal without a leading 0, or 0x hex)"
  fi
  if [ "$2" = VANTO_ACCESS_CONSTANT ]; then
    largest=65535 reason="does not fit 16 bits"
  else
    largest=2147483647 reason="does not fit a signed 32-bit number"
  fi
  # More digits than any value in range would overflow the shell's arithmetic.
  if [ ${#digits} -gt 10 ] || [ $((digits)) -gt $largest ]; then
    fail "$1: $2=$3 $reason"
  fi
  printf '%d' $((digits))
}

# Reads one settings file into the values; a setting may appear once a file.
# Usage: read_settings FILE
read_settings() {
  settings=$1
  access_constant_line="" tick_us_line="" wrap_high_line="" window_line=""
  number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    where=$settings:$number
    body=$(trim "${line%%#*}")
    [ -n "$body" ] || continue
    name=$(trim "${body%%=*}")
    case $body in
      *=*) ;;
      *) name= ;;
    esac
    case $name in
      "" | [!A-Za-z_]* | *[!A-Za-z0-9_]*)
        fail "$where: not a setting (NAME=VALUE, a # comment or a blank line)"
        ;;
      VANTO_ACCESS_CONSTANT) first=$access_constant_line access_constant_line=$number ;;
      VANTO_STAMP_TICK_US) first=$tick_us_line tick_us_line=$number ;;
      VANTO_STAMP_WRAP_HIGH) first=$wrap_high_line wrap_high_line=$number ;;
      VANTO_STAMP_WINDOW) first=$window_line window_line=$number ;;
      *)
        fail "$where: $name is not a setting (VANTO_ACCESS_CONSTANT, VANTO_STAMP_TICK_US, VANTO_STAMP_WRAP_HIGH, VANTO_STAMP_WINDOW)"
        ;;
    esac
    if [ -n "$first" ]; then
      fail "$where: $name is set again (first on line $first)"
    fi
    value=$(setting_value "$where" "$name" "$(trim "${body#*=}")")
    case $name in
      VANTO_ACCESS_CONSTANT) access_constant=$value ;;
      VANTO_STAMP_TICK_US) tick_us=$value ;;
      VANTO_STAMP_WRAP_HIGH) wrap_high=$value ;;
      VANTO_STAMP_WINDOW) window=$value ;;
    esac
  done <"$settings"
}

access_constant="" tick_us="" wrap_high="" window=""
defaults=$1
read_settings "$defaults"
[ -n "$access_constant_line" ] || fail "$defaults: does not set VANTO_ACCESS_CONSTANT"
[ -n "$tick_us_line" ] || fail "$defaults: does not set VANTO_STAMP_TICK_US"
[ -n "$wrap_high_line" ] || fail "$defaults: does not set VANTO_STAMP_WRAP_HIGH"
[ -n "$window_line" ] || fail "$defaults: does not set VANTO_STAMP_WINDOW"
default_constant=$access_constant
shift
for product in "$@"; do
  read_settings "$product"
done

if [ $# -gt 0 ] && [ "$access_constant" = "$default_constant" ]; then
  echo "zel-vanto-secure: the default access constant $(printf '0x%x' "$default_constant") is in use;" \
    "every product should set its own (Soong config variable zel_vanto_secure access_constant)" >&2
fi

sed -e "s/@vanto_access_constant_hex@/$(printf '0x%x' "$access_constant")/" \
    -e "s/@vanto_tick_us@/$tick_us/" \
    -e "s/@vanto_wrap_high@/$wrap_high/" \
    -e "s/@vanto_window@/$window/" \
    "$template"
