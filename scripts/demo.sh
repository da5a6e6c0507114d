#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Tries zel-vanto-secure on this machine, with no device needed: installs what
# the library and vanto-ctl need to build, if anything is missing, builds them
# (the demo workflow preset, in build/demo), creates a sandbox device in a
# temporary directory and runs a short session of requests against it, showing
# after each step what the nodes it touched hold.
# Usage: scripts/demo.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/stages.sh

echo "Installing what the build needs, if anything is missing..."
scripts/install_deps.sh --only demo

echo "Building the library and vanto-ctl in build/demo..."
quiet_workflow demo
scripts/demo_session.sh build/demo/bin/vanto-ctl
