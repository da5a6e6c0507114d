#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages the builds and their checks need, skipping those
# already present: the host toolchains, the test frameworks, Android's log
# library, the Android.bp formatter and the ABI tools, the SELinux policy
# compilers, query tools and linter for the device kit, the arm64 cross
# toolchain with qemu and arm64 libraries, LLVM 19 (clang, lld, compiler-rt
# and, for arm64, libc++) for the clang builds, and the device kernel's
# source, build tools and system emulator. busybox-static:arm64, for the
# device VM's initramfs, is downloaded into build/device/downloads, never
# installed.
# Usage: scripts/install_deps.sh [extra packages...]
set -euo pipefail

packages=(
  cmake ninja-build g++ clang lld clang-format clang-tidy binutils
  libgtest-dev libgmock-dev googletest libbenchmark-dev android-liblog-dev libcli11-dev
  nlohmann-json3-dev pkg-config help2man
  valgrind llvm
  clang-19 lld-19 llvm-19 libclang-rt-19-dev
  blueprint-tools abigail-tools
  checkpolicy secilc setools selint
  g++-aarch64-linux-gnu qemu-user
  android-liblog-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  libc++-19-dev:arm64 libc++abi-19-dev:arm64 libclang-rt-19-dev:arm64
  linux-source-6.1 make flex bison bc cpio xz-utils qemu-system-arm
  "$@"
)

downloads=(busybox-static:arm64)
download_dir="$(cd "$(dirname "$0")/.." && pwd)/build/device/downloads"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

needs_arm64=0
missing=()
for package in "${packages[@]}"; do
  [[ "$package" == *:arm64 ]] && needs_arm64=1
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
not_downloaded=()
for package in "${downloads[@]}"; do
  [[ "$package" == *:arm64 ]] && needs_arm64=1
  compgen -G "$download_dir/${package%%:*}_*_${package##*:}.deb" >/dev/null ||
    not_downloaded+=("$package")
done
[ ${#missing[@]} -eq 0 ] && [ ${#not_downloaded[@]} -eq 0 ] && exit 0

if [ "$needs_arm64" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
export DEBIAN_FRONTEND=noninteractive
# Before any install or download, also when only a download is due: a fresh
# machine may have no package lists at all.
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ${#not_downloaded[@]} -gt 0 ]; then
  echo "downloading: ${not_downloaded[*]}"
  mkdir -p "$download_dir"
  # apt-get notes on standard error that root downloads unsandboxed.
  (cd "$download_dir" && apt-get download -qq "${not_downloaded[@]}" 2>download.log) || {
    cat "$download_dir/download.log" >&2
    exit 1
  }
fi
