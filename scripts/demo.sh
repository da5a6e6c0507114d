#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Tries zel-vanto-secure on this machine, with no device needed: installs what
# is missing, builds the library and vanto-ctl, creates a sandbox device in a
# temporary directory and runs a short session of requests against it, showing
# after each step what the nodes it touched hold.
# Usage: scripts/demo.sh [build directory]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/demo"}

echo "Installing what is missing, if anything..."
"$root/scripts/install_deps.sh"

echo "Building the library and vanto-ctl in $build..."
mkdir -p "$build"
log="$build/demo-build.log"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DVANTO_BUILD_TESTS=OFF && cmake --build "$build" --target vanto-ctl; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "demo: the build failed; the whole log is in $log" >&2
  exit 1
fi
"$root/scripts/demo_session.sh" "$build/bin/vanto-ctl"
