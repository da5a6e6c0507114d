#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes the configuration header from its template and settings files, for
# build systems that do not run CMake (the platform's Android.bp). The first
# file holds every setting; each later one may set some again, and the last
# that sets one wins: the platform build passes a product's own there. The
# library's compile-time checks enforce the relations between the values.
# Usage: generate_config.sh TEMPLATE SETTINGS [PRODUCT_SETTINGS...] > zel_vanto_secure_config.h
set -eu
template=$1
defaults=$2
shift 1
settings_names="VANTO_ACCESS_CONSTANT VANTO_STAMP_TICK_US VANTO_STAMP_WRAP_HIGH VANTO_STAMP_WINDOW"

fail() {
  echo "generate_config.sh: $*" >&2
  exit 1
}

# Every NAME=VALUE line of the files, in order; blank lines and # comments
# are skipped.
setting_lines() {
  sed -e 's/[[:space:]]*$//' -e '/^[[:space:]]*\(#.*\)\{0,1\}$/d' "$@"
}

setting_lines "$@" | while IFS= read -r line; do
  case " $settings_names " in
    *" ${line%%=*} "*) ;;
    *) fail "$line sets no setting (one of $settings_names)" ;;
  esac
done

# The value that the last of the files to set NAME gives it: a decimal
# number, or a hexadecimal one after 0x. A decimal number loses its leading
# zeros, which would make printf read it as octal.
value() {
  number=$(setting_lines "$@" | sed -n "s/^$name=//p" | tail -n 1)
  case $number in
    0[xX]?*)
      case ${number#??} in *[!0-9A-Fa-f]*) fail "$name=$number is not a whole number (decimal or 0x hex)" ;; esac
      ;;
    *[!0-9]* | '')
      fail "$name=$number is not a whole number (decimal or 0x hex)"
      ;;
    *)
      number=${number#"${number%%[!0]*}"}
      number=${number:-0}
      ;;
  esac
  echo "$number"
}

name=VANTO_ACCESS_CONSTANT
default_constant=$(value "$defaults")
default_constant=$(printf '0x%x' "$default_constant")
access_constant=$(value "$@")
access_constant=$(printf '0x%x' "$access_constant")
name=VANTO_STAMP_TICK_US
tick_us=$(value "$@")
name=VANTO_STAMP_WRAP_HIGH
wrap_high=$(value "$@")
name=VANTO_STAMP_WINDOW
window=$(value "$@")

if [ "$access_constant" = "$default_constant" ]; then
  echo "zel-vanto-secure: the default access constant $default_constant is in use;" \
    "every product should set its own (Soong config variable zel_vanto_secure access_constant)" >&2
fi

sed -e "s/@vanto_access_constant_hex@/$access_constant/" \
    -e "s/@vanto_tick_us@/$tick_us/" \
    -e "s/@vanto_wrap_high@/$wrap_high/" \
    -e "s/@vanto_window@/$window/" \
    "$template"
