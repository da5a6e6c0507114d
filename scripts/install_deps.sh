#!/usr/bin/env bash
# Installs the Debian packages the build and its checks need, skipping those
# already present. Usage: scripts/install_deps.sh [extra packages...]
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format clang-tidy binutils
  libgtest-dev libgmock-dev android-liblog-dev
  valgrind libclang-rt-14-dev llvm
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
