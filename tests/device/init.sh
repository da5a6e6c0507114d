#!/bin/busybox sh
# SPDX-License-Identifier: Apache-2.0
# /init of the device VM that scripts/run_device_tests.sh boots. It loads an
# SELinux policy and enforces it, brings the stand-in nodes up as a device's
# bring-up does, runs the device suite as the client's user (uid 1000, no
# capabilities) in the client's domain, then the program given to --run if
# any, reports each one's exit status, and powers the machine off.
# The kernel's command line names the policy (vanto_policy=NAME, one of
# /device/policy/; the kit's own by default) and the suite's rows to run
# (vanto_rows=FILTER, a GoogleTest filter; all by default).
# The boot's nonce, which the host chose and put in a file only root may
# read: it marks init's reports on the console, where every program run here
# prints too. It lives in this shell alone (never exported), and the file is
# gone before any other program runs.
nonce=
read -r nonce </device/nonce
/bin/busybox rm -f /device/nonce
/bin/busybox --install -s /bin
export PATH=/bin
# The initramfs has no device nodes, so the console is opened here.
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/bring-up

policy=kit
rows='*'
read -r command_line </proc/cmdline
# Split into words, each kept as it is: a filter is not a file name pattern.
set -f
for word in $command_line; do
  case $word in
    vanto_policy=*) policy=${word#vanto_policy=} ;;
    vanto_rows=*) rows=${word#vanto_rows=} ;;
  esac
done
set +f
# The policy labels the nodes as it loads, and is enforced from then on for
# the domains it does not leave permissive; this process stays in the
# kernel's, which it leaves permissive. The kernel takes a policy in one
# write.
mount -t selinuxfs selinuxfs /sys/fs/selinux
if ! dd if="/device/policy/$policy" of=/sys/fs/selinux/load bs=4M 2>/dev/null ||
  ! echo 1 >/sys/fs/selinux/enforce; then
  echo "init: cannot load and enforce the SELinux policy /device/policy/$policy"
  poweroff -f
fi
echo "$policy" >/run/bring-up/policy
# With no audit daemon the kernel prints each denial, through printk's rate
# limit, which would drop those the suite looks for; and only to the log, not
# among the programs' output on the console.
echo 0 >/proc/sys/kernel/printk_ratelimit
echo 4 >/proc/sys/kernel/printk

# Runs a program in the SELinux domain DOMAIN.
in_domain() {
  domain=$1
  shift
  /device/bin/vanto_exec_in_domain "u:r:$domain:s0" "$@"
}

# The sysfs nodes go to the client's user as the kit's init fragment gives
# them: its "on boot" commands, run as they are, in vendor_init's domain.
# shellcheck disable=SC2016 # the shell in vendor_init expands the script
if ! in_domain vendor_init /bin/sh -c '
  sed -n "/^on boot\$/,/^\$/p" /device/init/vanto-nodes.rc | while read -r command first second third; do
    case $command in
      chown) chown "$first:$second" "$third" || exit 1 ;;
      chmod) chmod "$first" "$second" || exit 1 ;;
      # init itself starts the services, below.
      start) ;;
      on | "" | \#*) ;;
      *) echo "init: the fragment has a command this init does not run: $command" && exit 1 ;;
    esac
  done'; then
  echo "init: the bring-up of the nodes failed"
fi
# The boost service, as a device's init runs its entry (vanto-boostd.rc) with
# the labels of file_contexts: the state directory of its "on init", then, at
# the nodes' fragment's "start", the service on the socket made for it, as its
# own user, in the domain its executable's label enters (with a device's
# android_get_control_socket, which Debian's libcutils lacks, preloaded). Like
# a device's init, this one starts it again whenever it ends, and notes each
# start's pid.
service_rc=/device/init/vanto-boostd.rc
init_commands=/device/bin/vanto_init_commands
label_of() {
  awk -v path="$1" '$1 == path || $1 == path "(/.*)?" { print $2 }' /device/sepolicy/file_contexts
}
id_of() {
  awk -F: -v name="$2" '$1 == name { print $3 }' "$1"
}
sed -n '/^on init$/,/^$/p' "$service_rc" | while read -r command path mode user group; do
  case $command in
    mkdir)
      $init_commands mkdir "$path" "$mode" "$(id_of /etc/passwd "$user")" \
        "$(id_of /etc/group "$group")" "$(label_of "$path")" || echo "init: cannot make $path"
      ;;
  esac
done
# The entry's words: "service NAME PROGRAM [ARGS...]", its user, group and
# socket.
set -f
# shellcheck disable=SC2046 # the entry's words, split as init splits them
set -- $(sed -n 's/^service //p' "$service_rc")
service_name=$1
shift
service_command=$*
service_user=$(sed -n 's/^    user //p' "$service_rc")
service_group=$(sed -n 's/^    group //p' "$service_rc")
# shellcheck disable=SC2046
set -- $(sed -n 's/^    socket //p' "$service_rc")
set +f
socket_name=$1 socket_type=$2 socket_mode=$3 socket_user=$4 socket_group=$5
service_pid=/run/bring-up/vanto-boostd.pid
service_stopped=/run/bring-up/vanto-boostd.stopped
# The domain that the executable's label enters, in which the socket is made.
service_domain=u:r:vanto_boostd:s0
run_service() {
  while [ ! -e "$service_stopped" ]; do
    # shellcheck disable=SC2086 # the entry's program and arguments
    LD_LIBRARY_PATH=/device/lib LD_PRELOAD=/device/lib/libvanto_control_socket.so $init_commands start "$socket_name" "$socket_mode" \
      "$(id_of /etc/passwd "$socket_user")" "$(id_of /etc/group "$socket_group")" "$service_domain" \
      "$(label_of "/dev/socket/$socket_name")" "$(id_of /etc/passwd "$service_user")" \
      "$(id_of /etc/group "$service_group")" $service_command >>/run/bring-up/vanto-boostd.log 2>&1 &
    echo $! >"$service_pid"
    wait $!
    sleep 1
  done
}
mkdir -p /dev/socket
if [ "$socket_type" != seqpacket ]; then
  echo "init: the service's socket is $socket_type, not seqpacket"
elif sed -n "/^on boot\$/,/^\$/p" /device/init/vanto-nodes.rc | grep -qx "    start $service_name"; then
  program=${service_command%% *}
  $init_commands label "$program" "$(label_of "$program")" || echo "init: cannot label $program"
  run_service &
  # Its first start, before the suite connects.
  tries=0
  while [ ! -S "/dev/socket/$socket_name" ] && [ $tries -lt 50 ]; do
    usleep 100000
    tries=$((tries + 1))
  done
fi

# A sysctl node cannot be given away: the kernel refuses chown and chmod of
# it, whatever the policy allows (this domain is permissive). What they
# printed is kept for the suite.
sysctl_node=/proc/sys/drem/sched_low_latency
chown 1000:1000 "$sysctl_node" 2>/run/bring-up/sysctl-chown
chmod 0666 "$sysctl_node" 2>/run/bring-up/sysctl-chmod

# Runs a command line as the client, in its domain, with the library on its
# library path. su drops every capability with root's uid; the time limit
# keeps a stuck program from holding the VM until the host's limit.
as_client() {
  timeout -s KILL 300 su -s /bin/sh device -c \
    "LD_LIBRARY_PATH=/device/lib exec /device/bin/vanto_exec_in_domain u:r:vanto_test_client:s0 $1"
}

# One of init's reports, each after what it reports on has exited, on a line
# of its own whatever the program left unfinished. The host takes a status
# from these lines alone (scripts/device/console_verdict.sh).
report() {
  printf '\nDEVICE-REPORT %s %s\n' "$nonce" "$*"
}

echo "DEVICE-SUITE-BEGIN"
as_client "/device/bin/vanto_device_tests --gtest_color=no '--gtest_filter=$rows'"
report suite $?
if [ "$policy" = kit ] && [ -x /device/run/command ]; then
  echo "DEVICE-RUN-BEGIN"
  as_client /device/run/command
  report run $?
fi
# The service ends as init stops it, with SIGTERM; what it logged, for a
# failure's report.
touch "$service_stopped"
[ -f "$service_pid" ] && kill "$(cat "$service_pid")" 2>/dev/null
echo "DEVICE-SERVICE-LOG-BEGIN"
cat /run/bring-up/vanto-boostd.log 2>/dev/null
echo "DEVICE-SERVICE-LOG-END"
# An arm64 tree's CTest cases, when the image holds them, as root.
if [ "$policy" = kit ] && [ -x /device/cases/run ]; then
  echo "DEVICE-CASES-BEGIN"
  /device/cases/run
  read -r counts </run/cases/counts || counts=
  report cases "${counts:-0 1 0}"
fi
# The denials of the enforcing domains, for a failure's report.
echo "DEVICE-DENIALS-BEGIN"
dmesg | grep -F "avc:  denied" | grep -F "permissive=0"
echo "DEVICE-DENIALS-END"
report end
poweroff -f
