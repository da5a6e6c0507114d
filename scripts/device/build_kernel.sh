#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the device kernel: Debian's linux-source-6.1 with the stand-in nodes of
# kernel/ built in, configured as arm64 tinyconfig with kernel/device.config
# merged over it, cross-compiled into build/device/kernel/Image. The Image is
# reused while its inputs (the source package, kernel/, this script and the
# compiler) are unchanged.
# Usage: scripts/device/build_kernel.sh [JOBS]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
jobs=${1:-6}

tarball=/usr/src/linux-source-6.1.tar.xz
cross=aarch64-linux-gnu-
fragment=kernel/device.config
work=build/device/kernel
src=$work/src/linux-source-6.1
out=$work/out
image=$work/Image
log=$work/build.log

inputs=$(
  {
    dpkg-query -W -f='${Version}\n' linux-source-6.1
    sha256sum kernel/* scripts/device/build_kernel.sh
    "${cross}gcc" --version | head -n 1
  } | sha256sum | cut -d' ' -f1
)
if [ -f "$image" ] && [ "$(cat "$work/inputs" 2>/dev/null)" = "$inputs" ]; then
  echo "device kernel: $image is up to date"
  exit 0
fi
rm -f "$work/inputs"
mkdir -p "$work"

# The unpacked tree is kept, so that a change of kernel/ rebuilds only what it
# touches; a new source package is unpacked afresh.
package_version=$(dpkg-query -W -f='${Version}' linux-source-6.1)
if [ "$(cat "$work/src/version" 2>/dev/null)" != "$package_version" ]; then
  echo "device kernel: unpacking $tarball"
  rm -rf "$work/src" "$out"
  mkdir -p "$work/src"
  tar -xf "$tarball" -C "$work/src"
  echo "$package_version" >"$work/src/version"
fi

# The driver goes into the tree as drivers/stand_in; files are copied only when
# they differ, so that make sees what changed.
mkdir -p "$src/drivers/stand_in"
for file in stand_in_nodes.c Kconfig Makefile; do
  cmp -s "kernel/$file" "$src/drivers/stand_in/$file" || cp "kernel/$file" "$src/drivers/stand_in/$file"
done
grep -qF 'source "drivers/stand_in/Kconfig"' "$src/drivers/Kconfig" ||
  sed -i '$i source "drivers/stand_in/Kconfig"' "$src/drivers/Kconfig"
grep -qxF 'obj-y += stand_in/' "$src/drivers/Makefile" ||
  echo 'obj-y += stand_in/' >>"$src/drivers/Makefile"

kmake() {
  make -C "$src" O="$root/$out" ARCH=arm64 CROSS_COMPILE="$cross" "$@" >>"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "device kernel: make $* failed; the whole log is $log" >&2
    exit 1
  }
}

echo "device kernel: building (log: $log)"
: >"$log"
mkdir -p "$out"
kmake tinyconfig
"$src/scripts/kconfig/merge_config.sh" -m -O "$out" "$out/.config" "$fragment" >>"$log" 2>&1
kmake olddefconfig

# olddefconfig drops an option whose dependencies are unmet without a word.
missing=()
while IFS= read -r line; do
  grep -qxF "$line" "$out/.config" || missing+=("$line")
done < <(grep -E '^(CONFIG_|# CONFIG_.* is not set$)' "$fragment")
if [ ${#missing[@]} -gt 0 ]; then
  printf '  %s\n' "${missing[@]}" >&2
  echo "device kernel: the lines above of $fragment are not in $out/.config" >&2
  exit 1
fi

kmake -j "$jobs" Image
cp "$out/arch/arm64/boot/Image" "$image"
echo "$inputs" >"$work/inputs"
echo "device kernel: built $image"
