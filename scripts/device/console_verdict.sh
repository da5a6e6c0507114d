#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The host's verdict on one boot of the device VM, from its console log.
#
# Everything a test prints reaches the same console as init's own lines, so a
# status is taken only from init's reports, which carry the boot's nonce: a
# number the host chose for this boot and gave to init alone, in a file that
# only root may read and that init removes before anything else runs. A
# report is one line, printed by init after the program it reports on has
# exited:
#   DEVICE-REPORT NONCE suite STATUS   the suite's exit status
#   DEVICE-REPORT NONCE run STATUS     the --run program's, when there is one
#   DEVICE-REPORT NONCE cases P F S    a build tree's CTest cases: passed,
#                                      failed, skipped (when the image has them)
#   DEVICE-REPORT NONCE end            init is about to power the VM off
# The boot passes only when each report is there once, the statuses are 0,
# the suite ran every row (on the device kernel a skip is a row not run) and
# no other line on the console poses as a report. A missing report (a panic,
# a time-out, a VM that stopped) fails it.
#
# Prints the suite's summary, the --run program's output and status, and a
# line "tests: N passed, M failed" with the suite's rows; on a failure, the
# reason on stderr.
# Usage: console_verdict.sh CONSOLE_LOG NONCE QEMU_STATUS TIME_LIMIT [--run] [--cases]
#   QEMU_STATUS   the exit status of the host's timeout around qemu (124 or
#                 137 when it killed qemu at TIME_LIMIT seconds)
#   --run         a --run program was given, so its report is required
#   --cases       the image holds CTest cases, so their report is required;
#                 a case that skips is counted passed, as CTest counts it
set -euo pipefail

usage() {
  echo "console_verdict: $1" >&2
  echo "usage: console_verdict.sh CONSOLE_LOG NONCE QEMU_STATUS TIME_LIMIT [--run] [--cases]" >&2
  exit 2
}
if [ $# -lt 4 ] || [ $# -gt 6 ]; then usage "needs four to six arguments"; fi
log=$1
nonce=$2
qemu_status=$3
limit=$4
want_run=
want_cases=
for flag in "${@:5}"; do
  case $flag in
    --run) want_run=--run ;;
    --cases) want_cases=--cases ;;
    *) usage "the fifth and sixth arguments can only be --run and --cases" ;;
  esac
done
[ -f "$log" ] || usage "no console log $log"
[[ "$nonce" =~ ^[0-9a-f]{16,}$ ]] || usage "the nonce must be 16 or more hex digits"
[[ "$qemu_status" =~ ^[0-9]+$ ]] || usage "QEMU_STATUS must be a number"

verdict_failed=0
refuse() {
  echo "device: $1" >&2
  verdict_failed=1
}

# init's report NAME: its lines (a name and its numbers), and the status on
# the first of them.
report_lines() {
  grep -cx "DEVICE-REPORT $nonce $1\( [0-9][0-9]*\)*" "$log" || true
}
report_status() {
  sed -n "s/^DEVICE-REPORT $nonce $1 \([0-9]*\)\$/\1/p" "$log" | head -n 1
}
# Whether init reported NAME, once: two of a name are a fault, the second
# could only have come from elsewhere.
reported() {
  local lines
  lines=$(report_lines "$1")
  [ "$lines" -le 1 ] || refuse "init's $1 report appears $lines times"
  [ "$lines" -ge 1 ]
}

# The lines after init's line BEGIN (the first of that name: init prints it
# before it starts the program) up to init's report NAME, less both and the
# blank line init puts before its report.
section() {
  sed -n "0,/^$1\$/d; /^DEVICE-REPORT $nonce $2 /q; p" "$log" | sed '${/^$/d}'
}

# Why a boot ended without the report NAME; said once, for the first report
# missing.
missing_said=0
missing() {
  [ "$missing_said" -eq 0 ] || return 0
  missing_said=1
  if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
    refuse "the VM did not finish within $limit s: init never reported on the $1"
  elif grep -q 'Kernel panic - not syncing' "$log"; then
    refuse "the kernel panicked before init reported on the $1"
  else
    refuse "the VM ended (status $qemu_status) before init reported on the $1"
  fi
}

# Lines that only init may print, printed by something else: any report or
# old-style marker line that lacks this boot's nonce.
forged=$(grep -E 'DEVICE-(REPORT|SUITE-STATUS|RUN-STATUS)' "$log" |
  grep -vxE "DEVICE-REPORT $nonce (suite|run) [0-9]+|DEVICE-REPORT $nonce cases [0-9]+ [0-9]+ [0-9]+|DEVICE-REPORT $nonce end" |
  head -n 3) || true
if [ -n "$forged" ]; then
  refuse "a line on the console poses as init's report (it lacks this boot's nonce):"
  printf '   %s\n' "$forged" >&2
fi

passed=0
failed=0
if reported suite; then
  suite_status=$(report_status suite)
  rows=$(section DEVICE-SUITE-BEGIN suite)
  # GoogleTest's own summary, from its closing line on.
  sed -n '/^\[==========\] .* ran\./,$p' <<<"$rows"
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p' <<<"$rows" | tail -n 1)
  failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:$/\1/p' <<<"$rows" | tail -n 1)
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:$/\1/p' <<<"$rows" | tail -n 1)
  passed=${passed:-0}
  failed=$((${failed:-0} + ${skipped:-0}))
  if [ "$suite_status" -ne 0 ]; then
    refuse "the device suite failed (status $suite_status)"
  elif grep -q '^\[  SKIPPED \] ' <<<"$rows"; then
    refuse "the suite skipped rows on the device kernel"
  elif [ "$passed" -eq 0 ]; then
    refuse "the suite exited 0 but ran no row"
  fi
else
  missing suite
fi
if [ "$want_run" = --run ]; then
  if reported run; then
    run_status=$(report_status run)
    echo "--- the --run program's output:"
    section DEVICE-RUN-BEGIN run
    echo "device: the --run program exited with status $run_status"
    [ "$run_status" -eq 0 ] || refuse "the --run program failed (status $run_status)"
  else
    missing "--run program"
  fi
fi
if [ "$want_cases" = --cases ]; then
  if reported cases; then
    read -r cases_passed cases_failed cases_skipped < <(sed -n "s/^DEVICE-REPORT $nonce cases //p" "$log" | head -n 1)
    section DEVICE-CASES-BEGIN cases | grep -v '^CASE passed ' || true
    passed=$((passed + cases_passed + cases_skipped))
    failed=$((failed + cases_failed))
    [ "$cases_failed" -eq 0 ] || refuse "$cases_failed of the CTest cases failed in the VM"
    [ $((cases_passed + cases_skipped)) -gt 0 ] || refuse "no CTest case ran in the VM"
  else
    missing "CTest cases"
  fi
fi

reported end || missing "end of its run"
# A boot that did not pass counts one failure at least.
[ "$verdict_failed" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
echo "tests: $passed passed, $failed failed"
exit "$verdict_failed"
