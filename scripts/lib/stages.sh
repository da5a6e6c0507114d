# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that build and test the project. Each step is a
# stage: one command, its output in build/logs/<stage>.log, one line on how it
# ended, and the tail of its log when it failed.
#
# stages_begin starts a run. The first script to call it (run_tests.sh, or a CI
# script run on its own) prints, when it exits, one summary of every stage that
# it or the scripts it ran went through: each stage's tests passed and failed
# and its time, the total time, and last, on a line of its own,
#   N passed, M failed
# A stage's tests are those that CTest counted in its log, and those that a
# line "tests: N passed, M failed" reports (the device suite's GoogleTest rows,
# which run in a VM, not under CTest); a stage that counted nothing is one
# test itself, and so is a failure that nothing counted (a build that broke, a
# failure outside any stage).
#
# While a stage runs, the lines of its output that start with "... " say how
# far it is and are shown as they come; a stage that has shown nothing for a
# minute is shown to be running, with its time so far and its log's last line.
#
# quiet_workflow PRESET runs a workflow preset with its output in a log, for
# the scripts that only need its result.

stages_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
stages_logs="$stages_root/build/logs"

# Builds and tests use every CPU this process may run on, unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}"

stages_begin() {
  mkdir -p "$stages_logs"
  [ -n "${VANTO_STAGE_RECORD:-}" ] && return 0
  export VANTO_STAGE_RECORD="$stages_logs/stages.tsv"
  : >"$VANTO_STAGE_RECORD"
  stages_started=$SECONDS
  trap stages_finish EXIT
}

# stage NAME COMMAND...: runs COMMAND (a program, or a shell function that
# stops at its first failing command) as the stage NAME; returns its exit status.
stage() {
  local name=$1 log="$stages_logs/$1.log" started=$SECONDS status errexit=0
  shift
  printf '== %s: %s\n' "$name" "$*"
  # A function's commands stop it at the first failure only in a subshell of
  # its own that no || or if tests.
  [[ $- == *e* ]] && errexit=1
  set +e
  (
    set -e
    "$@"
  ) 2>&1 </dev/null | tee "$log" | grep --line-buffered '^\.\.\. ' | stages_progress "$log" "$started"
  status=${PIPESTATUS[0]}
  [ "$errexit" -eq 0 ] || set -e
  local seconds=$((SECONDS - started)) passed=0 failed=0 counted=0 failures total
  while read -r failures total; do
    passed=$((passed + total - failures))
    failed=$((failed + failures))
    counted=1
  done < <(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p;
    s/^tests: ([0-9]+) passed, ([0-9]+) failed$/\2 \1 \2/p' "$log" |
    awk 'NF == 3 { print $1, $2 + $3; next } { print }')
  if [ "$counted" -eq 0 ]; then
    if [ "$status" -eq 0 ]; then passed=1; else failed=1; fi
  elif [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
  fi
  printf '%s\t%d\t%d\t%d\t%d\n' "$name" "$status" "$passed" "$failed" "$seconds" \
    >>"$VANTO_STAGE_RECORD"
  if [ "$status" -eq 0 ]; then
    printf '   passed: %d passed, %d failed, %s; log %s\n' \
      "$passed" "$failed" "$(stages_duration "$seconds")" "${log#"$stages_root"/}"
  else
    tail -n 40 "$log" | sed 's/^/   | /'
    printf '   FAILED (exit status %d): %d passed, %d failed, %s; the whole log is %s\n' \
      "$status" "$passed" "$failed" "$(stages_duration "$seconds")" "${log#"$stages_root"/}"
  fi
  return "$status"
}

# Shows a stage's progress lines (read from standard input) as they come,
# and every minute it shows nothing, that it is still running, with the last
# line of its LOG.
stages_progress() {
  local log=$1 started=$2 line shown=$SECONDS read_status last
  while :; do
    read_status=0
    IFS= read -r -t 10 line || read_status=$?
    if [ "$read_status" -eq 0 ]; then
      printf '   %s\n' "$line"
      shown=$SECONDS
    elif [ "$read_status" -le 128 ]; then
      return 0
    fi
    if [ $((SECONDS - shown)) -ge 60 ]; then
      last=$(tail -n 1 "$log" | tr -d '\r')
      printf '   ... still running, %s so far; the log ends: %.100s\n' \
        "$(stages_duration $((SECONDS - started)))" "$last"
      shown=$SECONDS
    fi
  done
}

quiet_workflow() {
  local log="$stages_logs/$1-workflow.log"
  mkdir -p "$stages_logs"
  if ! cmake --workflow --preset "$1" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "$(basename "$0"): the $1 build failed; the whole log is ${log#"$stages_root"/}" >&2
    return 1
  fi
}

stages_duration() {
  if [ "$1" -ge 60 ]; then
    printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
  else
    printf '%ds' "$1"
  fi
}

stages_finish() {
  local status=$? name result passed failed seconds total_passed=0 total_failed=0 recorded_failure=0
  if [ "$status" -ne 0 ] && ! awk -F'\t' '$2 != 0 { found = 1 } END { exit !found }' "$VANTO_STAGE_RECORD"; then
    # Stopped by a failure outside any stage.
    printf '%s\t%d\t%d\t%d\t%d\n' "(outside a stage)" "$status" 0 1 0 >>"$VANTO_STAGE_RECORD"
  fi
  printf '\n== summary\n%-28s %8s %8s %9s\n' "stage" "passed" "failed" "time"
  while IFS=$'\t' read -r name result passed failed seconds; do
    printf '%-28s %8d %8d %9s%s\n' "$name" "$passed" "$failed" "$(stages_duration "$seconds")" \
      "$([ "$result" -eq 0 ] || echo "  FAILED")"
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    [ "$result" -eq 0 ] || recorded_failure=1
  done <"$VANTO_STAGE_RECORD"
  printf '%-28s %8d %8d %9s\n' "total" "$total_passed" "$total_failed" \
    "$(stages_duration $((SECONDS - stages_started)))"
  [ "$recorded_failure" -eq 0 ] || echo "stopped at the first failure"
  printf '%d passed, %d failed\n' "$total_passed" "$total_failed"
  [ "$recorded_failure" -eq 0 ] || [ "$status" -ne 0 ] || status=1
  exit "$status"
}
