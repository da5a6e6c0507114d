# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that run a chosen part of a tree's tests.
#
# The end-to-end programs run the program they test (vanto-ctl,
# vanto-node-check, vanto-boostd) as a child, and check it from outside; so do
# the tests labelled end_to_end (vanto-boostd under a random stream of clients).
end_to_end_programs=(vanto_ctl_test vanto_node_check_test vanto_boost_service_test)

# Writes to FILE the numbers of BUILD's tests to run, as ctest's -I takes
# them: all but the cases of the PROGRAMS (a list of names) and those with
# one of the LABELs.
select_tests() {
  local build=$1 file=$2 programs=$3
  shift 3
  ctest --test-dir "$build" --show-only=json-v1 |
    python3 -c '
import json, os, sys
left_out_labels = set(sys.argv[2:])
left_out_programs = set(sys.argv[1].split())
tests = json.load(sys.stdin)["tests"]
chosen = []
for number, test in enumerate(tests, start=1):
    labels = set()
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            labels.update(prop["value"])
    # In a cross build a test runs its program under the emulator: any word of
    # the command may name it.
    words = {os.path.basename(word) for word in test.get("command") or []}
    if not labels & left_out_labels and not words & left_out_programs:
        chosen.append(str(number))
if not chosen:
    sys.exit("no test left to run")
print("0,0,0," + ",".join(chosen))
' "$programs" "$@" >"$file"
  echo "$(tr ',' '\n' <"$file" | tail -n +4 | wc -l) tests of $build chosen"
}
