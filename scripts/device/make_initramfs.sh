#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the device VM's initramfs, a gzip'd newc cpio, without root or loop
# devices: busybox from Debian's busybox-static:arm64 (which
# scripts/install_deps.sh downloads), /init from tests/device/init.sh, the
# library, vanto-ctl, the device suite and the branch-protection checks from an
# arm64 build tree, the boost service (at /vendor/bin/vanto-boostd, where the
# kit's init entry names it) and its client library, and the shared libraries they need, resolved with readelf
# from the cross sysroot and the arm64 multiarch tree, and the SELinux policies
# that init loads. A PROGRAM with its ARGS is added as /device/run/command,
# which init runs after the suite.
# Usage: scripts/device/make_initramfs.sh BUILD_TREE OUTPUT [PROGRAM [ARGS...]]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(cd "${1:?usage: make_initramfs.sh BUILD_TREE OUTPUT [PROGRAM [ARGS...]]}" && pwd)
output=${2:?usage: make_initramfs.sh BUILD_TREE OUTPUT [PROGRAM [ARGS...]]}
shift 2
cd "$root"

work=build/device
stage=$work/initramfs
busybox=$work/busybox/busybox

# scripts/install_deps.sh downloads busybox-static:arm64; it is unpacked here.
busybox_package=$(compgen -G "$work/downloads/busybox-static_*_arm64.deb" | tail -n 1) || {
  echo "make_initramfs: no busybox-static:arm64 in $work/downloads: run scripts/install_deps.sh" >&2
  exit 1
}
if [ ! -x "$busybox" ] || [ "$busybox_package" -nt "$busybox" ]; then
  rm -rf "$work/busybox"
  mkdir -p "$work/busybox"
  dpkg -x "$busybox_package" "$work/busybox/package"
  cp "$work/busybox/package/bin/busybox" "$busybox"
fi

rm -rf "$stage"
mkdir -p "$stage"/{bin,dev,etc,proc,run,sys,tmp,lib/aarch64-linux-gnu,device/bin,device/lib,vendor/bin}
cp "$busybox" "$stage/bin/busybox"
cp tests/device/init.sh "$stage/init"
# uid 1000 is the suite's user, and Android's system user, whom the kit's
# init fragment names.
printf 'root:x:0:0:root:/:/bin/sh\ndevice:x:1000:1000:device:/tmp:/bin/sh\nsystem:x:1000:1000:system:/tmp:/bin/sh\n' \
  >"$stage/etc/passwd"
printf 'root:x:0:\ndevice:x:1000:\nsystem:x:1000:\n' >"$stage/etc/group"
# The kit's init fragment, whose "on boot" commands init runs, and the boost
# service's entry with its files' labels, by which init starts the service.
mkdir -p "$stage/device/init" "$stage/device/sepolicy"
cp device/init/vanto-nodes.rc device/init/vanto-boostd.rc "$stage/device/init/"
cp device/sepolicy/file_contexts "$stage/device/sepolicy/"

sysroot_dirs=(/usr/aarch64-linux-gnu/lib /usr/lib/aarch64-linux-gnu /lib/aarch64-linux-gnu)
declare -A placed=()

# Where the loader finds library NAME for OBJECT: OBJECT's RUNPATH, then the
# build tree's library directory and the arm64 trees.
find_library() {
  local name=$1 object=$2 dir
  local origin
  origin=$(dirname "$(readlink -f "$object")")
  local runpath
  runpath=$(readelf -d "$object" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  local dirs=()
  IFS=: read -r -a dirs <<<"${runpath//\$ORIGIN/$origin}"
  for dir in "${dirs[@]}" "$tree/lib" "${sysroot_dirs[@]}"; do
    if [ -n "$dir" ] && [ -e "$dir/$name" ]; then
      echo "$dir/$name"
      return 0
    fi
  done
  return 1
}

# Places every library OBJECT needs, and theirs: the project's libraries in
# /device/lib, the others in /lib/aarch64-linux-gnu.
place_libraries() {
  local object=$1 name path
  for name in $(readelf -d "$object" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    [ -n "${placed[$name]:-}" ] && continue
    placed[$name]=1
    path=$(find_library "$name" "$object") || {
      echo "make_initramfs: cannot find $name, which $object needs" >&2
      exit 1
    }
    if [ "$name" = libzel-vanto-secure.so ] || [ "$name" = libzel-vanto-client.so ]; then
      cp -L "$path" "$stage/device/lib/$name"
    else
      cp -L "$path" "$stage/lib/aarch64-linux-gnu/$name"
    fi
    place_libraries "$path"
  done
}

# Copies PROGRAM to DIR in the image with what it needs, and its loader where
# its interpreter path says.
place_program() {
  local program=$1 dir=$2 interpreter
  cp -L "$program" "$stage/$dir/"
  interpreter=$(readelf -l "$program" | sed -n 's/.*program interpreter: \(.*\)\]/\1/p')
  if [ -n "$interpreter" ] && [ ! -e "$stage$interpreter" ]; then
    mkdir -p "$stage$(dirname "$interpreter")"
    cp -L "$(find_library "$(basename "$interpreter")" "$program")" "$stage$interpreter"
    placed[$(basename "$interpreter")]=1
  fi
  place_libraries "$program"
}

for program in tests/device/vanto_device_tests tests/device/vanto_exec_in_domain bin/vanto-ctl \
  tests/vanto_branch_protection_test tests/device/vanto_init_commands \
  tests/device/vanto_service_request bin/vanto-boostd; do
  [ -x "$tree/$program" ] || {
    echo "make_initramfs: $tree/$program is not built" >&2
    exit 1
  }
  if [ "$program" = bin/vanto-boostd ]; then
    place_program "$tree/$program" vendor/bin
  else
    place_program "$tree/$program" device/bin
  fi
done
# vanto-ctl and the service load the library at run time: it is needed by
# name, not linked. The service gets a device's android_get_control_socket
# preloaded, which Debian's libcutils lacks.
place_program "$tree/lib/libzel-vanto-secure.so" device/lib
place_program "$tree/tests/device/libvanto_control_socket.so" device/lib

# The SELinux policies init loads, one per boot, each compiled with the
# policy.conf it was compiled from.
policies=$tree/tests/kit/policy/device
for policy in kit left-out-genfscon; do
  [ -f "$policies/$policy" ] || {
    echo "make_initramfs: $policies/$policy is not built (checkpolicy is needed)" >&2
    exit 1
  }
done
mkdir -p "$stage/device/policy"
cp "$policies"/* "$stage/device/policy/"

if [ $# -gt 0 ]; then
  program=$1
  shift
  mkdir -p "$stage/device/run"
  place_program "$program" device/run
  # Each argument quoted for the shell, as given.
  {
    echo '#!/bin/sh'
    printf 'exec /device/run/%s' "$(basename "$program")"
    for argument in "$@"; do
      printf " '%s'" "${argument//\'/\'\\\'\'}"
    done
    echo
  } >"$stage/device/run/command"
  chmod +x "$stage/device/run/command"
fi

(cd "$stage" && find . -print0 | LC_ALL=C sort -z |
  cpio --null --create --format=newc --owner=0:0 --quiet) | gzip -1 >"$output"
echo "initramfs: $output"
