#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The device suite on the device kernel, in one command. Installs what is
# missing, builds the arm64 tree's library, vanto-ctl, device suite and
# SELinux policies, the kernel (kept while its inputs are unchanged) and the
# initramfs, and boots them in qemu-system-aarch64 twice: with the kit's
# policy for the whole suite, then with the policy less one genfscon line for
# the suite's rows on it. Prints the suite's summary of each boot. The console
# logs are kept in build/device/console.log and
# build/device/console-left-out-genfscon.log.
# Exits non-zero when the suite or the --run program fails, or a VM did not
# report; the host's time limit (DEVICE_TIMEOUT seconds a boot, 600 by
# default) keeps it from hanging.
# Usage: scripts/run_device_tests.sh [--preset PRESET] [--run PROGRAM [ARGS...]]
#   --preset PRESET  the arm64 build tree to take the programs from
#                    (default arm64-linux-libcxx: clang-19, libc++, lld)
#   --run PROGRAM    also copy the arm64 PROGRAM into the image and run it
#                    with ARGS after the suite, as the suite's user in its
#                    SELinux domain, with the library on its library path
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
  sed -n 's/^# \{0,1\}//; /^Usage:/,/^[^ ]/p' "$0" | sed '$d'
}

preset=arm64-linux-libcxx
run=()
while [ $# -gt 0 ]; do
  case $1 in
    --preset)
      preset=${2:?--preset needs a preset name}
      shift 2
      ;;
    --run)
      shift
      [ $# -gt 0 ] || {
        echo "run_device_tests: --run needs a PROGRAM" >&2
        exit 2
      }
      run=("$@")
      break
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    *)
      usage >&2
      exit 2
      ;;
  esac
done
if [ ${#run[@]} -gt 0 ]; then
  run[0]=$(readlink -f "${run[0]}")
  [ -f "${run[0]}" ] || {
    echo "run_device_tests: no program ${run[0]}" >&2
    exit 2
  }
fi

jobs=${DEVICE_JOBS:-6}
limit=${DEVICE_TIMEOUT:-600}
work=build/device
log=$work/console.log
image=$work/initramfs.cpio.gz

scripts/install_deps.sh
echo "=== device: the $preset tree"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target vanto_device_tests vanto_device_policies
echo "=== device: kernel and initramfs"
scripts/device/build_kernel.sh "$jobs"
scripts/device/make_initramfs.sh "build/$preset" "$image" "${run[@]}"

# Boots the VM with the SELinux policy POLICY (one of the image's
# /device/policy/) to run the suite's ROWS (a GoogleTest filter), its console
# written to the file LOG.
boot() {
  local policy=$1 rows=$2
  log=$3
  echo "=== device: booting with the policy $policy (console: $log)"
  status=0
  timeout --kill-after=10 "$limit" qemu-system-aarch64 \
    -M virt -cpu max -smp 8 -m 512M -nographic -no-reboot -nic none \
    -kernel "$work/kernel/Image" -initrd "$image" \
    -append "console=ttyAMA0 panic=-1 rdinit=/init vanto_policy=$policy vanto_rows=$rows" </dev/null 2>&1 |
    tr -d '\r' >"$log" || status=$?
}

# The lines of log between the line BEGIN and the line END..., less both.
section() {
  sed -n "/^$1\$/,/^$2/p" "$log" | sed '1d;$d'
}
# The number on the line NAME=..., empty when init did not print it.
marker() {
  sed -n "s/^$1=\([0-9]*\)\$/\1/p" "$log" | tail -n 1
}

fail() {
  echo "--- the enforcing domains' denials in $log:"
  section DEVICE-DENIALS-BEGIN DEVICE-DENIALS-END
  echo "--- last lines of $log:"
  tail -n 40 "$log"
  echo "device: $1" >&2
  exit 1
}

# Prints the suite's own summary of the last boot (from its closing line on)
# and sets suite_status; fails when the VM did not report one.
read_suite_status() {
  suite_status=$(marker DEVICE-SUITE-STATUS)
  if [ -z "$suite_status" ]; then
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      fail "the VM did not finish within $limit s"
    fi
    fail "the VM ended (status $status) before the suite reported"
  fi
  section DEVICE-SUITE-BEGIN DEVICE-SUITE-STATUS | sed -n '/^\[==========\] .* ran\./,$p'
  # On the device kernel no row may skip: a skip there is a row not run.
  if [ "$suite_status" -eq 0 ] && section DEVICE-SUITE-BEGIN DEVICE-SUITE-STATUS |
    grep -q '^\[  SKIPPED \] [0-9]* test'; then
    suite_status=1
    echo "device: the suite skipped rows on the device kernel" >&2
  fi
}

# The rows for the policy that lacks a genfscon line fail under any other.
left_out_rows='*LeftOutGenfscon*'

# The whole suite, with the kit's policy, then the --run program.
boot kit "-$left_out_rows" "$log"
read_suite_status

run_status=0
if [ ${#run[@]} -gt 0 ]; then
  run_status=$(marker DEVICE-RUN-STATUS)
  echo "=== device: ${run[*]}"
  section DEVICE-RUN-BEGIN DEVICE-RUN-STATUS
  [ -n "$run_status" ] || fail "the VM ended before ${run[0]} reported"
  echo "device: ${run[0]} exited with status $run_status"
fi

if [ "$suite_status" -ne 0 ]; then
  fail "the device suite failed (status $suite_status)"
fi
if [ "$run_status" -ne 0 ]; then
  fail "${run[0]} failed (status $run_status)"
fi

# A policy that lacks one genfscon line leaves that node labelled as the path
# above it; a policy loaded later would not relabel it, so it has a boot of its
# own, which runs the suite's rows for it.
boot left-out-genfscon "$left_out_rows" "$work/console-left-out-genfscon.log"
read_suite_status
if [ "$suite_status" -ne 0 ]; then
  fail "the device suite failed without a genfscon line (status $suite_status)"
fi
echo "device: the suite passed"
