#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The reader of settings files: the grammar written at the head of
# config/defaults.conf is read here and nowhere else. The platform build
# (Android.bp) runs it to write the configuration header, CMake runs it for the
# values, and the device kit's generator for the lines of its own settings
# file. Anything the grammar does not allow stops with FILE:LINE: reason on
# stderr, exit status 1, and nothing on stdout.
#
# generate_config.sh TEMPLATE SETTINGS [PRODUCT_SETTINGS...] > zel_vanto_secure_config.h
#   The header from its template. SETTINGS sets every setting; each later file
#   may set some again, and the last that sets one wins: the platform build
#   passes a product's own there, with a notice while the default access
#   constant is in use.
# generate_config.sh --values SETTINGS [PRODUCT_SETTINGS...]
#   The same reading; prints NAME=VALUE for the four settings, in decimal.
# generate_config.sh --value NAME TEXT
#   One setting's value given outside a file (a CMake cache variable), in
#   decimal.
# generate_config.sh --lines FILE
#   The lines of a file of other settings (the device kit's): every line
#   checked as above except for the names and values, which its reader knows;
#   prints LINE<tab>NAME<tab>VALUE for each setting.
# The relations between the values are the library's compile-time checks and
# CMake's to check, not this reader's.
set -eu
export LC_ALL=C
blank=$(printf ' \t')
setting_names="VANTO_ACCESS_CONSTANT, VANTO_STAMP_TICK_US, VANTO_STAMP_WRAP_HIGH, VANTO_STAMP_WINDOW"

fail() {
  printf '%s\n' "$1" >&2
  exit 1
}

trim() {
  text=${1#"${1%%[!"$blank"]*}"}
  printf '%s' "${text%"${text##*[!"$blank"]}"}"
}

# Stops at the first byte that no settings file holds: a NUL, a carriage
# return or another control character than the tab and the line feed. The
# shell's read drops or keeps such bytes depending on the shell, so they are
# looked for before any line is read.
# Usage: check_bytes FILE
check_bytes() {
  if [ -d "$1" ] || [ ! -r "$1" ]; then
    fail "$1: cannot be read"
  fi
  line_number=1
  for byte in $(od -An -v -tx1 "$1"); do
    case $byte in
      0a) line_number=$((line_number + 1)) ;;
      00) fail "$1:$line_number: a NUL byte; a settings file is text" ;;
      0d) fail "$1:$line_number: a carriage return (a CRLF line end?); lines end in a line feed alone" ;;
      0[0-8] | 0[b-f] | 1[0-9a-f] | 7f)
        fail "$1:$line_number: a control character (byte 0x$byte); only tabs and blanks may space a line"
        ;;
    esac
  done
}

# Sets value to TEXT's value in decimal, or reason to why TEXT is no value of
# NAME and returns 1. A decimal number has no leading 0, which C would read as
# octal.
# Usage: setting_value NAME TEXT
setting_value() {
  case $2 in
    0[xX] | 0[xX]*[!0-9A-Fa-f]* | [1-9]*[!0-9]*) digits= ;;
    0[xX]*)
      digits=${2#??}
      digits=${digits#"${digits%%[!0]*}"}
      digits=0x${digits:-0}
      ;;
    0 | [1-9]*) digits=$2 ;;
    *) digits= ;;
  esac
  if [ -z "$digits" ]; then
    reason="$1=\"$2\" is not a whole number (decimal without a leading 0, or 0x hex)"
    return 1
  fi
  if [ "$1" = VANTO_ACCESS_CONSTANT ]; then
    largest=65535 reason="$1=$2 does not fit 16 bits"
  else
    largest=2147483647 reason="$1=$2 does not fit a signed 32-bit number"
  fi
  # 0x and eight hex digits, or ten decimal ones: the most that a value in
  # range needs, and few enough for the shell's arithmetic.
  if [ ${#digits} -gt 10 ] || [ $((digits)) -gt $largest ]; then
    return 1
  fi
  value=$((digits))
}

# Reads FILE line by line and calls TAKE WHERE NAME VALUE for every setting,
# WHERE being FILE:LINE; a name may be set once a file.
# Usage: read_lines FILE TAKE
read_lines() {
  check_bytes "$1"
  seen=" "
  number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    where=$1:$number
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
    esac
    case $seen in
      *" $name:"*)
        first=${seen#*" $name:"}
        fail "$where: $name is set again (first on line ${first%% *})"
        ;;
    esac
    seen="$seen$name:$number "
    "$2" "$where" "$name" "$(trim "${body#*=}")"
  done <"$1"
}

# One of the four settings, from a file.
take_setting() {
  case $2 in
    VANTO_ACCESS_CONSTANT | VANTO_STAMP_TICK_US | VANTO_STAMP_WRAP_HIGH | VANTO_STAMP_WINDOW) ;;
    *) fail "$1: $2 is not a setting ($setting_names)" ;;
  esac
  setting_value "$2" "$3" || fail "$1: $reason"
  eval "setting_$2=\$value"
}

# The lines of another file's settings, for their own reader.
print_line() {
  printf '%s\t%s\t%s\n' "${1##*:}" "$2" "$3"
}

# Reads SETTINGS, which sets all four, then each PRODUCT_SETTINGS.
# Usage: read_settings SETTINGS [PRODUCT_SETTINGS...]
read_settings() {
  [ $# -gt 0 ] || fail "usage: generate_config.sh TEMPLATE SETTINGS [PRODUCT_SETTINGS...]"
  setting_VANTO_ACCESS_CONSTANT="" setting_VANTO_STAMP_TICK_US=""
  setting_VANTO_STAMP_WRAP_HIGH="" setting_VANTO_STAMP_WINDOW=""
  read_lines "$1" take_setting
  for name in VANTO_ACCESS_CONSTANT VANTO_STAMP_TICK_US VANTO_STAMP_WRAP_HIGH VANTO_STAMP_WINDOW; do
    eval "[ -n \"\$setting_$name\" ]" || fail "$1: does not set $name"
  done
  default_constant=$setting_VANTO_ACCESS_CONSTANT
  shift
  products=$#
  for product in "$@"; do
    read_lines "$product" take_setting
  done
}

case ${1-} in
  --values)
    shift
    read_settings "$@"
    for name in VANTO_ACCESS_CONSTANT VANTO_STAMP_TICK_US VANTO_STAMP_WRAP_HIGH VANTO_STAMP_WINDOW; do
      eval "printf '%s=%s\n' $name \"\$setting_$name\""
    done
    exit 0
    ;;
  --value)
    [ $# -eq 3 ] || fail "usage: generate_config.sh --value NAME TEXT"
    setting_value "$2" "$(trim "$3")" || fail "$reason"
    printf '%s\n' "$value"
    exit 0
    ;;
  --lines)
    [ $# -eq 2 ] || fail "usage: generate_config.sh --lines FILE"
    # Printed once the whole file is read, so that a refused file prints
    # nothing.
    lines=$(read_lines "$2" print_line)
    [ -z "$lines" ] || printf '%s\n' "$lines"
    exit 0
    ;;
esac

[ $# -ge 2 ] || fail "usage: generate_config.sh TEMPLATE SETTINGS [PRODUCT_SETTINGS...]"
template=$1
shift
read_settings "$@"
if [ "$products" -gt 0 ] && [ "$setting_VANTO_ACCESS_CONSTANT" = "$default_constant" ]; then
  echo "zel-vanto-secure: the default access constant $(printf '0x%x' "$default_constant") is in use;" \
    "every product should set its own (Soong config variable zel_vanto_secure access_constant)" >&2
fi

sed -e "s/@vanto_access_constant_hex@/$(printf '0x%x' "$setting_VANTO_ACCESS_CONSTANT")/" \
  -e "s/@vanto_tick_us@/$setting_VANTO_STAMP_TICK_US/" \
  -e "s/@vanto_wrap_high@/$setting_VANTO_STAMP_WRAP_HIGH/" \
  -e "s/@vanto_window@/$setting_VANTO_STAMP_WINDOW/" \
  "$template"
