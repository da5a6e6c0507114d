#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Rewrites the library's ABI baseline, src/libzel-vanto-secure.abi.xml, from the
# reference build: host-debug, g++ without optimisation, whose debug information
# describes every exported function (g++'s optimised builds leave one of the two
# identical key-code functions undescribed). Run it when an interface change is
# meant and commit the baseline with the change; CTest's AbiBaseline compares
# every g++ build with debug information against it.
# Usage: scripts/update_abi.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd -P)
cd "$root"

cmake --preset host-debug >/dev/null
cmake --build --preset host-debug --target zel-vanto-secure
cmake -DWRITE=ON -DABIDW="$(command -v abidw)" \
  -DLIBRARY="$root/build/host-debug/lib/libzel-vanto-secure.so" \
  -DBASELINE="$root/src/libzel-vanto-secure.abi.xml" \
  -DHEADERS="$root/include" -DSOURCE_DIR="$root" \
  -P cmake/checks/CheckAbi.cmake
git --no-pager diff --stat -- src/libzel-vanto-secure.abi.xml
