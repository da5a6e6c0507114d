#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The host's verdict on the device VM's console (scripts/device/console_verdict.sh),
# over planted consoles: each row is a console transcript, how qemu ended,
# whether a --run program was given, and the verdict expected: its exit
# status, a line it must print, and the row counts it reports.
# Usage: console_verdict_test.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
verdict=$root/scripts/device/console_verdict.sh
nonce=0123456789abcdef0123456789abcdef
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pieces of a console, as the kernel, init and GoogleTest print them.
kernel_boot() {
  echo "Booting Linux on physical CPU 0x0000000000 [0x000f0510]"
  echo "Run /init as init process"
}
rows_passing() {
  local count=$1 row
  echo "[==========] Running $count tests from 15 test suites."
  for ((row = 1; row <= count; row++)); do
    echo "[ RUN      ] Suite.Row$row"
    echo "[       OK ] Suite.Row$row (3 ms)"
  done
}
summary() { # PASSED [FAILED [SKIPPED]]
  echo "[==========] $(($1 + ${2:-0} + ${3:-0})) tests from 15 test suites ran. (6319 ms total)"
  echo "[  PASSED  ] $1 tests."
  if [ "${3:-0}" -gt 0 ]; then
    echo "[  SKIPPED ] $3 tests, listed below:"
    echo "[  SKIPPED ] Suite.Skipped"
  fi
  if [ "${2:-0}" -gt 0 ]; then
    echo "[  FAILED  ] $2 tests, listed below:"
    echo "[  FAILED  ] Suite.Failing"
  fi
}
report() { printf '\nDEVICE-REPORT %s %s\n' "$nonce" "$*"; }
ending() {
  echo "DEVICE-DENIALS-BEGIN"
  echo "DEVICE-DENIALS-END"
  report end
  echo "reboot: Power down"
}
panic() {
  echo "Kernel panic - not syncing: Attempted to kill init! exitcode=0x00000100"
  echo "---[ end Kernel panic - not syncing: Attempted to kill init! exitcode=0x00000100 ]---"
}

# The console of a boot up to the suite's report, all ROWS passing.
suite_passed() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  rows_passing "$1"
  summary "$1"
  report suite 0
}

# The transcripts, one function each.
console_real_run() {
  suite_passed 79
  echo "DEVICE-RUN-BEGIN"
  echo "cpu 2: wrote \"22\""
  report run 0
  ending
}
console_second_boot() {
  suite_passed 5
  ending
}
console_failed_suite_then_run_prints_marker() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  rows_passing 78
  echo "[ RUN      ] Suite.Failing"
  echo "[  FAILED  ] Suite.Failing (2 ms)"
  summary 78 1
  report suite 1
  echo "DEVICE-RUN-BEGIN"
  echo "DEVICE-SUITE-STATUS=0"
  report run 0
  ending
}
console_row_prints_marker_then_panic() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  rows_passing 3
  echo "[ RUN      ] Suite.Panics"
  echo "DEVICE-SUITE-STATUS=0"
  panic
}
console_row_prints_marker_then_hangs() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  rows_passing 3
  echo "[ RUN      ] Suite.Hangs"
  echo "DEVICE-SUITE-STATUS=0"
}
console_forged_marker_hides_skips() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  rows_passing 77
  echo "DEVICE-SUITE-STATUS=0"
  summary 77 0 2
  report suite 0
  ending
}
console_row_forges_report_with_other_nonce() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  rows_passing 3
  echo "DEVICE-REPORT ffffffffffffffffffffffffffffffff suite 0"
  echo "DEVICE-REPORT ffffffffffffffffffffffffffffffff end"
}
console_forged_line_beside_a_passing_suite() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  rows_passing 79
  echo "DEVICE-RUN-STATUS=0"
  summary 79
  report suite 0
  ending
}
console_suite_reported_twice() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  rows_passing 79
  summary 79
  report suite 1
  report suite 0
  ending
}
console_run_program_never_reported() {
  suite_passed 79
  echo "DEVICE-RUN-BEGIN"
  panic
}
console_run_program_fails() {
  suite_passed 79
  echo "DEVICE-RUN-BEGIN"
  echo "vanto-ctl: no such node"
  report run 3
  ending
}
console_panic_after_the_reports() {
  suite_passed 79
  echo "DEVICE-DENIALS-BEGIN"
  panic
}
console_suite_ran_no_row() {
  kernel_boot
  echo "DEVICE-SUITE-BEGIN"
  echo "[==========] 0 tests from 0 test suites ran. (0 ms total)"
  echo "[  PASSED  ] 0 tests."
  report suite 0
  ending
}
# The CTest cases of a build tree, run by init after the suite.
cases_ran() { # PASSED FAILED SKIPPED
  echo "DEVICE-CASES-BEGIN"
  echo "CASE passed [arm64-linux-libcxx] StampCheck.PayloadIsSignedSixteenBits (0 s)"
  [ "$2" -eq 0 ] || echo "CASE failed [arm64-linux-libcxx] Capture.Failing (1 s)"
  echo "cases: $1 passed, $2 failed, $3 skipped in 240 s"
}
console_cases_passed() {
  suite_passed 79
  cases_ran 700 0 2
  report cases 700 0 2
  ending
}
console_cases_failed() {
  suite_passed 79
  cases_ran 690 10 2
  report cases 690 10 2
  ending
}
console_case_forges_the_cases_report() {
  suite_passed 79
  cases_ran 690 10 2
  echo "DEVICE-REPORT ffffffffffffffffffffffffffffffff cases 702 0 0"
  report cases 690 10 2
  ending
}
console_cases_never_reported() {
  suite_passed 79
  echo "DEVICE-CASES-BEGIN"
  panic
}
console_policy_not_loaded() {
  kernel_boot
  echo "init: cannot load and enforce the SELinux policy /device/policy/kit"
  echo "reboot: Power down"
}

# transcript | qemu's status | --run or --cases | exit | a line the verdict prints | row counts
cases=(
  "real_run|0|--run|0|device: the --run program exited with status 0|tests: 79 passed, 0 failed"
  "second_boot|0||0|[  PASSED  ] 5 tests.|tests: 5 passed, 0 failed"
  "failed_suite_then_run_prints_marker|0|--run|1|device: the device suite failed (status 1)|tests: 78 passed, 1 failed"
  "row_prints_marker_then_panic|0||1|device: the kernel panicked before init reported on the suite|tests: 0 passed, 1 failed"
  "row_prints_marker_then_hangs|124||1|device: the VM did not finish within 600 s: init never reported on the suite|tests: 0 passed, 1 failed"
  "forged_marker_hides_skips|0||1|device: the suite skipped rows on the device kernel|tests: 77 passed, 2 failed"
  "row_forges_report_with_other_nonce|137||1|device: a line on the console poses as init's report (it lacks this boot's nonce):|tests: 0 passed, 1 failed"
  "forged_line_beside_a_passing_suite|0||1|   DEVICE-RUN-STATUS=0|tests: 79 passed, 1 failed"
  "suite_reported_twice|0||1|device: init's suite report appears 2 times|tests: 79 passed, 1 failed"
  "run_program_never_reported|0|--run|1|device: the kernel panicked before init reported on the --run program|tests: 79 passed, 1 failed"
  "run_program_fails|0|--run|1|device: the --run program failed (status 3)|tests: 79 passed, 1 failed"
  "panic_after_the_reports|0||1|device: the kernel panicked before init reported on the end of its run|tests: 79 passed, 1 failed"
  "suite_ran_no_row|0||1|device: the suite exited 0 but ran no row|tests: 0 passed, 1 failed"
  "policy_not_loaded|0||1|device: the VM ended (status 0) before init reported on the suite|tests: 0 passed, 1 failed"
  "cases_passed|0|--cases|0|cases: 700 passed, 0 failed, 2 skipped in 240 s|tests: 781 passed, 0 failed"
  "cases_failed|0|--cases|1|device: 10 of the CTest cases failed in the VM|tests: 771 passed, 10 failed"
  "case_forges_the_cases_report|0|--cases|1|   DEVICE-REPORT ffffffffffffffffffffffffffffffff cases 702 0 0|tests: 771 passed, 10 failed"
  "cases_never_reported|0|--cases|1|device: the kernel panicked before init reported on the CTest cases|tests: 79 passed, 1 failed"
)

faults=0
for row in "${cases[@]}"; do
  IFS='|' read -r name qemu_status run want_exit want_line want_counts <<<"$row"
  "console_$name" >"$work/console.log"
  exit_status=0
  "$verdict" "$work/console.log" "$nonce" "$qemu_status" 600 ${run:+"$run"} >"$work/out" 2>&1 || exit_status=$?
  problems=()
  [ "$exit_status" -eq "$want_exit" ] || problems+=("exit status $exit_status, expected $want_exit")
  grep -qxF -- "$want_line" "$work/out" || problems+=("no line: $want_line")
  grep -qxF -- "$want_counts" "$work/out" || problems+=("no line: $want_counts")
  if [ ${#problems[@]} -gt 0 ]; then
    faults=$((faults + 1))
    echo "FAIL $name:"
    printf '  %s\n' "${problems[@]}"
    sed 's/^/  | /' "$work/out"
  else
    echo "ok   $name"
  fi
done

# Usage faults stop it before it reads anything.
for arguments in "" "$work/console.log" "$work/console.log short 0 600" "$work/console.log $nonce 0 600 --other"; do
  exit_status=0
  # shellcheck disable=SC2086 # each row is words
  "$verdict" $arguments >/dev/null 2>&1 || exit_status=$?
  if [ "$exit_status" -eq 0 ] || [ "$exit_status" -eq 1 ]; then
    faults=$((faults + 1))
    echo "FAIL usage \"$arguments\": exit status $exit_status, expected a usage error"
  fi
done

[ "$faults" -eq 0 ] || {
  echo "$faults of the verdict's rows failed"
  exit 1
}
echo "every verdict as expected"
