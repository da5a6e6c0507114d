#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compiles the library's sources against the headers of an older libc++ than
# any the library's target toolchains ship (16 by default), for x86_64 and
# aarch64, so that a C++ library facility those toolchains lack fails here.
# The headers are unpacked from Debian's packages into the build directory,
# never installed, and the sources only compiled: the library needs no C++
# runtime library.
# Usage: scripts/check_libcxx_headers.sh [libc++ version, default 16] [build directory]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
version=${1:-16}
build=${2:-"$root/build/libcxx-$version"}
compiler=${CXX_FOR_HEADER_CHECK:-clang++-19}

packages=("libc++-$version-dev" "libc++abi-$version-dev")
unpacked="$build/root"
headers="$unpacked/usr/lib/llvm-$version/include/c++/v1"
if [ ! -f "$headers/__config" ]; then
  mkdir -p "$build/debs"
  if ! (cd "$build/debs" && apt-get download -qq "${packages[@]}" 2>/dev/null); then
    # A fresh machine may have no package lists yet.
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    (cd "$build/debs" && apt-get download -qq "${packages[@]}" 2>/dev/null)
  fi
  for deb in "$build"/debs/*.deb; do
    dpkg -x "$deb" "$unpacked"
  done
fi

if ! settings=$(cmake "-DOUTPUT=$build/generated/zel_vanto_secure_config.h" \
  -P "$root/cmake/VantoSettings.cmake" 2>&1); then
  echo "$settings" >&2
  exit 1
fi

mapfile -t sources < <(cd "$root" && git ls-files 'src/*.cpp')
failed=()
for target in x86_64-linux-gnu aarch64-linux-gnu; do
  for source in "${sources[@]}"; do
    "$compiler" --target="$target" -std=c++20 -fsyntax-only -fno-exceptions -fno-rtti \
      -nostdinc++ -isystem "$headers" -isystem "$unpacked/usr/lib/llvm-$version/include" \
      -I "$root/include" -I "$root/src" -I "$root/src/rules/include" -I "$build/generated" \
      -isystem /usr/include/android \
      "$root/$source" || failed+=("$source ($target)")
  done
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "libc++ $version headers: these do not compile: ${failed[*]}" >&2
  exit 1
fi
echo "libc++ $version headers: the library's ${#sources[@]} sources compile for x86_64 and aarch64"
