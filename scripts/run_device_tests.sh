#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The device suite on the device kernel, in one command. Installs what is
# missing, builds the arm64 tree's library, vanto-ctl, device suite and
# SELinux policies, the kernel (kept while its inputs are unchanged) and the
# initramfs, and boots them in qemu-system-aarch64 twice: with the kit's
# policy for the whole suite, then with the policy less one genfscon line for
# the suite's rows on it. Prints the suite's summary of each boot, and last
# "tests: N passed, M failed" over both. The console logs are kept in
# build/device/console.log and build/device/console-left-out-genfscon.log.
# Each status comes from init's own report, marked with a nonce chosen for
# the boot (scripts/device/console_verdict.sh): exits non-zero when the suite
# fails or skips a row in either boot, when the --run program fails, or when
# init did not report (a panic, a VM stopped, or the host's time limit of
# DEVICE_TIMEOUT seconds a boot, 600 by default, which keeps it from hanging).
# Usage: scripts/run_device_tests.sh [--preset PRESET] [--cases [--hwasan] [--mte]] [--run PROGRAM [ARGS...]]
#   --preset PRESET  the arm64 build tree to take the programs from
#                    (default arm64-linux-libcxx: clang-19, libc++, lld)
#   --cases          also build the whole tree and run its CTest cases in the
#                    first boot, after the suite, as root; the cases that run
#                    host tools run here, with ctest
#   --hwasan         with --cases, also build the arm64-linux-hwasan tree and
#                    run its cases in the same boot, after the tree's
#   --mte            with --cases, boot the first boot on a CPU with memory
#                    tagging (-M virt,mte=on) and run the library's tests and
#                    the planted heap overflow again with glibc's heap
#                    tagging; the planted overflow must fault. That boot runs
#                    bookworm-backports' QEMU, unpacked into
#                    build/device/qemu-mte (install_deps.sh --only mte):
#                    bookworm's 7.2 keeps two tags a page (docs/device-kernel.md)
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
cases=
hwasan=
machine=virt
while [ $# -gt 0 ]; do
  case $1 in
    --cases)
      cases=--cases
      shift
      ;;
    --hwasan)
      hwasan=arm64-linux-hwasan
      shift
      ;;
    --mte)
      machine=virt,mte=on
      shift
      ;;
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
image=$work/initramfs.cpio.gz

# Lines starting "... " say which phase the run is in; scripts/run_tests.sh
# shows them while the stage runs.
phase() {
  echo "... device: $*"
}

phase "installing what is missing"
scripts/install_deps.sh
first_qemu=(qemu-system-aarch64)
if [ "$machine" != virt ]; then
  scripts/install_deps.sh --only mte
  # Its own (empty) module directory, not the system QEMU's modules.
  first_qemu=(env "QEMU_MODULE_DIR=$work/qemu-mte/modules" "$work/qemu-mte/usr/bin/qemu-system-aarch64")
fi
phase "building the $preset tree's programs and policies"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target vanto_device_tests vanto_device_policies
phase "building the kernel (kept while its inputs are unchanged) and the initramfs"
scripts/device/build_kernel.sh "$jobs"
scripts/device/make_initramfs.sh "build/$preset" "$image" "${run[@]}"
[ -z "$hwasan" ] && [ "$machine" = virt ] || [ -n "$cases" ] || {
  echo "run_device_tests: --hwasan and --mte need --cases" >&2
  exit 2
}
if [ -n "$cases" ]; then
  phase "building the whole $preset tree, and adding its CTest cases to the initramfs"
  cmake --build --preset "$preset" -j "$jobs"
  VANTO_CASES_MTE=${machine#virt} scripts/device/make_cases_image.sh "$preset" "$image" "$work/host-cases"
  if [ -n "$hwasan" ]; then
    # The HWASan tree runs nothing on the host: it takes its cases from the
    # tree built from the same sources.
    phase "building the $hwasan tree, and adding its CTest cases to the initramfs"
    cmake --preset "$hwasan" >/dev/null
    cmake --build --preset "$hwasan" -j "$jobs"
    scripts/device/make_cases_image.sh "$hwasan" "$image" /dev/null --cases-of "$preset"
  fi
  phase "running the cases that run host tools, with ctest"
  ctest --preset "$preset" -I "$(cat "$work/host-cases")"
  # The cases take minutes in the VM, the HWASan tree's over an hour; the
  # limit is the boot's.
  limit=${DEVICE_TIMEOUT:-$([ -n "$hwasan" ] && echo 7200 || echo 1800)}
fi

passed=0
failed=0
# Boots the VM for the boot NUMBER (of 2) with the SELinux policy POLICY (one
# of the image's /device/policy/) to run the suite's ROWS (a GoogleTest
# filter), its console written to the file LOG; then judges the console. The
# boot's nonce reaches init in a cpio archive of its own, appended to the
# image: a file that only root may read.
boot() {
  local number=$1 policy=$2 rows=$3 log=$4 nonce status=0 verdict=0 counts
  phase "boot $number of 2, policy $policy: booting and running the suite (console: $log)"
  nonce=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  local nonce_dir=$work/nonce
  rm -rf "$nonce_dir"
  mkdir -p "$nonce_dir/device"
  (umask 077 && printf '%s\n' "$nonce" >"$nonce_dir/device/nonce")
  chmod 0400 "$nonce_dir/device/nonce"
  {
    cat "$image"
    (cd "$nonce_dir" && printf 'device/nonce\0' |
      cpio --null --create --format=newc --owner=0:0 --quiet) | gzip -1
  } >"$work/boot.cpio.gz"
  rm -rf "$nonce_dir"
  # The cases run in the first boot only, and so does memory tagging.
  local qemu=(qemu-system-aarch64) board=virt
  if [ "$number" -eq 1 ]; then
    qemu=("${first_qemu[@]}")
    board=$machine
  fi
  timeout --kill-after=10 "$limit" "${qemu[@]}" \
    -M "$board" -cpu max,pauth-impdef=on -smp 8 -m 2G -nographic -no-reboot -nic none \
    -kernel "$work/kernel/Image" -initrd "$work/boot.cpio.gz" \
    -append "console=ttyAMA0 panic=-1 rdinit=/init vanto_policy=$policy vanto_rows=$rows" </dev/null 2>&1 |
    tr -d '\r' >"$log" || status=$?
  rm -f "$work/boot.cpio.gz"
  phase "boot $number of 2, policy $policy: judging the console"
  local want_run=
  [ "$policy" != kit ] || [ ${#run[@]} -eq 0 ] || want_run=--run
  local want_cases=
  [ "$policy" != kit ] || want_cases=$cases
  scripts/device/console_verdict.sh "$log" "$nonce" "$status" "$limit" ${want_run:+"$want_run"} \
    ${want_cases:+"$want_cases"} >"$work/verdict" 2>&1 ||
    verdict=$?
  counts=$(sed -n 's/^tests: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p' "$work/verdict")
  counts=${counts:-0 1}
  grep -v '^tests: ' "$work/verdict" || true
  passed=$((passed + ${counts% *}))
  failed=$((failed + ${counts#* }))
  if [ "$verdict" -ne 0 ]; then
    echo "--- the enforcing domains' denials in $log:"
    sed -n '/^DEVICE-DENIALS-BEGIN$/,/^DEVICE-DENIALS-END$/p' "$log" | sed '1d;$d'
    echo "--- last lines of $log:"
    tail -n 40 "$log"
    echo "tests: $passed passed, $failed failed"
    echo "device: boot $number of 2 (policy $policy) failed" >&2
    exit 1
  fi
}

# The rows for the policy that lacks a genfscon line fail under any other.
left_out_rows='*LeftOutGenfscon*'

# The whole suite, with the kit's policy, then the --run program.
boot 1 kit "-$left_out_rows" "$work/console.log"
if [ "$machine" != virt ] &&
  ! grep -q "^CASE passed \[$preset, glibc heap tagging\] .*MteHeap\." "$work/console.log"; then
  echo "device: the planted heap overflow's rows did not run under glibc's heap tagging" >&2
  exit 1
fi
# A policy that lacks one genfscon line leaves that node labelled as the path
# above it; a policy loaded later would not relabel it, so it has a boot of its
# own, which runs the suite's rows for it.
boot 2 left-out-genfscon "$left_out_rows" "$work/console-left-out-genfscon.log"
echo "tests: $passed passed, $failed failed"
echo "device: the suite passed"
