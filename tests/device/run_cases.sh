#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs an arm64 tree's CTest cases in the device VM, as CTest runs them on the
# host: each case a process of its own, as root, in its working directory,
# a case that prints GoogleTest's skip marker a skip, any other non-zero
# status a failure. Two cases at a time, on two CPUs. The cases' output goes to files, not
# to the console; the console gets one line a case, "CASE passed|failed|
# skipped NAME", after it each indented: a failed case's last lines, a skipped
# case's reason, the lines a passed case starts with "note: ",
# and last the counts "PASSED FAILED SKIPPED" in /run/cases/counts, which init
# reports.
# Usage: run (the lists of the trees are /device/cases/lists/*, from
# make_cases_image.sh)
# Or: run --case N (one case, line N of the lists, one after the other)
results=/run/cases
list=$results/list
tab=$(printf '\t')
# The tests that start programs themselves run them as they are here, not
# through the emulator their build names.
export VANTO_TEST_EMULATOR=

if [ "${1:-}" = --case ]; then
  number=$2
  IFS=$tab read -r name directory skip command <<EOF
$(sed -n "${number}p" "$list")
EOF
  output=$results/$number.out
  status=0
  started=$(date +%s)
  # shellcheck disable=SC2086 # the command is quoted for the shell
  (cd "$directory" && eval "exec timeout -s KILL 300 $command") >"$output" 2>&1 </dev/null || status=$?
  if [ "$skip" = 1 ] && grep -q '\[  SKIPPED \]' "$output"; then
    result=skipped
  elif [ "$status" -eq 0 ]; then
    result=passed
  else
    result=failed
    echo "status $status" >>"$output"
  fi
  printf '%s\t%s\t%s\n' "$result" "$name" "$(($(date +%s) - started)) s" >"$results/$number.result"
  exit 0
fi

# Two CPUs, for the host's two: a case's racing threads spin, and on more
# emulated CPUs than the host has they wait for each other for minutes.
for cpu in /sys/devices/system/cpu/cpu[2-9]*; do
  echo 0 >"$cpu/online"
done
# The trees lie in the image under /device/tree, where nothing is mounted
# over them; the source tree, which holds them, is bound at its build path.
source_tree=$(cat /device/cases/source-tree)
mkdir -p "$source_tree"
mount -o bind "/device/tree$source_tree" "$source_tree"
mkdir -p "$results"
cat /device/cases/lists/* >"$list"
cases=$(wc -l <"$list")
started=$(date +%s)
seq 1 "$cases" | xargs -P 2 -n 1 "$0" --case
passed=0
failed=0
skipped=0
number=1
while [ "$number" -le "$cases" ]; do
  result=failed
  name=$(sed -n "${number}p" "$list" | cut -f1)
  seconds=
  [ -f "$results/$number.result" ] && IFS=$tab read -r result name seconds <"$results/$number.result"
  echo "CASE $result $name${seconds:+ ($seconds)}"
  case $result in
    passed)
      passed=$((passed + 1))
      grep '^note: ' "$results/$number.out" | sed 's/^/    | /'
      ;;
    skipped)
      skipped=$((skipped + 1))
      grep -m 1 -B 2 '^\[  SKIPPED \]' "$results/$number.out" | sed 's/^/    | /'
      ;;
    *)
      failed=$((failed + 1))
      tail -n 30 "$results/$number.out" | sed 's/^/    | /'
      ;;
  esac
  number=$((number + 1))
done
echo "cases: $passed passed, $failed failed, $skipped skipped in $(($(date +%s) - started)) s"
echo "$passed $failed $skipped" >"$results/counts"
