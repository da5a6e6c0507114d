#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that the project's commands use, skipping those
# already present. Every set is named below; without --only, all of them:
#   demo     the library and vanto-ctl alone (scripts/demo.sh)
#   builds   the host toolchains (g++, clang 14 and clang-19 with lld and
#            compiler-rt), make for CMake's default generator, the test and
#            benchmark frameworks, and help2man for vanto-ctl's manual page
#   checks   what the checks and the scripts run: git, clang-format and
#            clang-tidy (with python3 and the fuzzers' header of clang 14's
#            runtime), binutils, the ELF hardening reporters (checksec,
#            pax-utils' scanelf), valgrind, the Android.bp formatter, the ABI
#            tools, and the SELinux policy compilers, query tools and linter
#            for the device kit
#   arm64    the arm64 cross toolchain, qemu, and the arm64 libraries
#            (libc++ 19 among them)
#   device   the device kernel's source, its build tools and the system
#            emulator; busybox-static:arm64, for the device VM's initramfs, is
#            downloaded into build/device/downloads, never installed
#   mte      (only with --only, not among all) the device set, and for the
#            MTE boot bookworm-backports' qemu-system-arm, unpacked into
#            build/device/qemu-mte, never installed: bookworm's QEMU keeps two
#            memory tags a page (docs/device-kernel.md). Adds the backports
#            suite to apt's sources; it is NotAutomatic, so nothing upgrades
#            from it unasked.
# Usage: scripts/install_deps.sh [--only SET] [extra packages...]
set -euo pipefail

demo=(cmake ninja-build g++ android-liblog-dev android-libcutils-dev libcli11-dev nlohmann-json3-dev)
builds=(
  cmake ninja-build make g++ clang lld
  clang-19 lld-19 llvm-19 libclang-rt-19-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev android-liblog-dev android-libcutils-dev libcli11-dev
  nlohmann-json3-dev pkg-config help2man
)
checks=(
  git clang-format clang-tidy python3 libclang-rt-14-dev binutils llvm checksec pax-utils
  valgrind blueprint-tools abigail-tools
  checkpolicy secilc setools selint
)
arm64=(
  g++-aarch64-linux-gnu qemu-user
  android-liblog-dev:arm64 android-libcutils-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  libc++-19-dev:arm64 libc++abi-19-dev:arm64 libclang-rt-19-dev:arm64
)
device=(linux-source-6.1 make flex bison bc cpio xz-utils qemu-system-arm jq)
device_downloads=(busybox-static:arm64)

root=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

# Prints those of the PACKAGES that are not installed.
not_installed() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

if [ "${1:-}" = --only ] && [ "${2:-}" = mte ]; then
  shift 2
  "$0" --only device "$@"
  mte_dir=$root/build/device/qemu-mte
  # Kept while the unpacked emulator runs and names the version it was
  # unpacked from.
  if [ -f "$mte_dir/version" ] &&
    "$mte_dir/usr/bin/qemu-system-aarch64" --version 2>/dev/null |
    grep -F "(Debian $(cat "$mte_dir/version"))" >/dev/null; then
    exit 0
  fi
  sources=/etc/apt/sources.list.d/bookworm-backports.sources
  if [ ! -f "$sources" ]; then
    printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
      'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
      $sudo tee "$sources" >/dev/null
  fi
  $sudo apt-get update -qq
  version=$(apt-cache madison qemu-system-arm | awk -F' [|] ' '$3 ~ /bookworm-backports/ && !v { v = $2 } END { print v }')
  [ -n "$version" ] || {
    echo "install_deps.sh: no qemu-system-arm in bookworm-backports" >&2
    exit 1
  }
  download_dir=$root/build/device/downloads
  mkdir -p "$download_dir"
  rm -f "$download_dir"/qemu-system-arm_*.deb
  echo "downloading: qemu-system-arm $version (bookworm-backports)"
  # apt-get notes on standard error that root downloads unsandboxed.
  (cd "$download_dir" && apt-get download -qq "qemu-system-arm=$version" 2>download.log) || {
    cat "$download_dir/download.log" >&2
    exit 1
  }
  deb=$(compgen -G "$download_dir/qemu-system-arm_*.deb")
  # Its libraries are bookworm's; its modules and firmware packages are not
  # needed for a -kernel boot without a network card.
  mapfile -t libraries < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' |
    sed 's/([^)]*)//; s/|.*//; s/ //g' | grep -v '^qemu-')
  mapfile -t missing < <(not_installed "${libraries[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  rm -rf "$mte_dir"
  dpkg -x "$deb" "$mte_dir"
  # An empty module directory: the system's modules are another version's.
  mkdir -p "$mte_dir/modules"
  printf '%s\n' "$version" >"$mte_dir/version"
  QEMU_MODULE_DIR=$mte_dir/modules "$mte_dir/usr/bin/qemu-system-aarch64" --version |
    grep -F "(Debian $version)" >/dev/null || {
    echo "install_deps.sh: the unpacked qemu-system-aarch64 does not run as $version" >&2
    exit 1
  }
  exit 0
fi

downloads=()
if [ "${1:-}" = "--only" ]; then
  case "${2:-}" in
    demo | builds | checks | arm64) declare -n chosen="$2" ;;
    device)
      declare -n chosen=device
      downloads=("${device_downloads[@]}")
      ;;
    *)
      echo "install_deps.sh: --only takes demo, builds, checks, arm64, device or mte" >&2
      exit 2
      ;;
  esac
  packages=("${chosen[@]}")
  shift 2
else
  packages=("${demo[@]}" "${builds[@]}" "${checks[@]}" "${arm64[@]}" "${device[@]}")
  downloads=("${device_downloads[@]}")
fi
packages+=("$@")
download_dir=$root/build/device/downloads

needs_arm64=0
for package in "${packages[@]}"; do
  [[ "$package" == *:arm64 ]] && needs_arm64=1
done
mapfile -t missing < <(not_installed "${packages[@]}")
not_downloaded=()
for package in "${downloads[@]}"; do
  [[ "$package" == *:arm64 ]] && needs_arm64=1
  compgen -G "$download_dir/${package%%:*}_*_${package##*:}.deb" >/dev/null ||
    not_downloaded+=("$package")
done
[ ${#missing[@]} -eq 0 ] && [ ${#not_downloaded[@]} -eq 0 ] && exit 0
if [ ${#missing[@]} -gt 0 ]; then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
fi

if [ "$needs_arm64" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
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
