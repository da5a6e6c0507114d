#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The scripted session of scripts/demo.sh: a sandbox device in a temporary
# directory and a few requests against it, with what each touched node holds
# after each step. Fails when a request ends with another exit status than the
# one the session shows it ending with.
# Usage: scripts/demo_session.sh VANTO_CTL
set -euo pipefail

vanto_ctl=${1:?usage: demo_session.sh VANTO_CTL}

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/vanto-sandbox.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT

ctl() { "$vanto_ctl" --root "$sandbox" "$@"; }

# The own path of the one node whose path contains $1.
node_path() { ctl sandbox show "$sandbox" | awk -F'\t' -v part="$1" 'index($1, part) { print $1 }'; }

# Prints the nodes whose paths contain the given parts as --show prints a node:
# its own path, a tab, and what it holds.
holds() {
  local part
  for part in "$@"; do
    ctl sandbox show "$sandbox" | awk -F'\t' -v part="$part" 'index($1, part) { print "    " $0 }'
  done
}

# Empties a node, so that it then shows exactly the text the next step writes.
empty() { : >"$sandbox$(node_path "$1")"; }

bold="" plain=""
if [ -t 1 ]; then
  bold=$'\033[1m' plain=$'\033[0m'
fi
step() { printf '\n%s%s%s\n' "$bold" "$*" "$plain"; }

# Runs vanto-ctl on the sandbox, showing the command as it runs and its result
# line; the first argument is the exit status the step ends with.
run() {
  local expected=$1 output status=0
  shift
  # Each word quoted as the shell needs it, so that the line can be copied.
  printf '  $ %s --root %s' "$vanto_ctl" "$sandbox"
  printf ' %q' "$@"
  printf '\n'
  output=$(ctl "$@" 2>&1) || status=$?
  printf '%s\n' "$output" | sed 's/^/    /'
  [ "$status" -eq 0 ] || printf '    (exit status %d)\n' "$status"
  if [ "$status" -ne "$expected" ]; then
    echo "demo: $vanto_ctl --root $sandbox $* ended with status $status, not $expected" >&2
    exit 1
  fi
}

cat <<TEXT

A sandbox device lives in $sandbox: every node of the library as a plain file
at its own path. vanto-ctl --root $sandbox sends each request there instead of
to the kernel. The nodes start out as:

TEXT
ctl sandbox init "$sandbox" >/dev/null
holds /
cat <<'TEXT'

The library writes each text from the start of its node and never truncates it:
a kernel node takes every write whole, a plain file keeps the tail of a longer
earlier text. So before each step the demo empties the nodes that step writes,
except the GPU node, whose value the library reads first.
TEXT

step "1. Raise the boost of CPU 4 to 50 (a request with a fresh stamp)"
empty cpu4/
run 0 cpu-boost 4 50
holds cpu4/

step "2. Reset it (a reset needs no stamp)"
empty cpu4/
run 0 cpu-reset 4
holds cpu4/

step "3. Raise the GPU to 90 and restore its value, in one batch"
echo "  The library captures the GPU node's value at the first request of a process;"
echo "  gpu-restore writes back that value, so both requests go in one batch, which"
echo "  one vanto-ctl sends, and --show prints the node after each of them."
holds mod_percent
run 0 --show batch "gpu-boost 90" gpu-restore

step "4. Grant thread 1234 a per-task boost"
empty sched_per_task_boost
run 0 task-boost 1234
holds sched_per_task_boost

step "5. Release it (a release needs no stamp)"
echo "  vanto-ctl stamps every request it sends; raw sends a value as given, here the"
echo "  bare thread id 1234 (0x000004D2), with no stamp in its upper half:"
empty sched_per_task_boost
run 0 raw 1234 0 44 --release
holds sched_per_task_boost

step "6. A stale stamp is refused on a value node: nothing is written"
echo "  Two values are minted now and sent 0.2 s later, long after the library stops accepting them:"
boost_value=$("$vanto_ctl" stamp 50)
thread_value=$("$vanto_ctl" stamp 1234)
sleep 0.2
printf '  $ %s stamp 50    -> %s\n  $ %s stamp 1234  -> %s\n' \
  "$vanto_ctl" "$boost_value" "$vanto_ctl" "$thread_value"
run 1 raw "$boost_value" 4 38
holds cpu4/

step "7. ...and neutralised on a thread node: the thread id is written as 0"
empty sched_per_task_boost
run 0 raw "$thread_value" 0 44
holds sched_per_task_boost

step "The sandbox at the end"
holds /
cat <<TEXT

Done; the sandbox is removed now. Try more with $vanto_ctl --help
(sandbox init DIR makes a sandbox of your own).
TEXT
