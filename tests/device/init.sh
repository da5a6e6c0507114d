#!/bin/busybox sh
# SPDX-License-Identifier: Apache-2.0
# /init of the device VM that scripts/run_device_tests.sh boots. It brings the
# stand-in nodes up as a device's bring-up does, runs the device suite as the
# client's user (uid 1000, no capabilities), then the program given to --run
# if any, prints a status line after each, and powers the machine off.
/bin/busybox --install -s /bin
export PATH=/bin
# The initramfs has no device nodes, so the console is opened here.
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=0755 tmpfs /run

# The sysfs nodes go to the client's user: write-only boost nodes, a
# read-write GPU node.
for node in /sys/devices/system/cpu/cpufreq/policy*/drem/boost; do
  chown 1000:1000 "$node" && chmod 0220 "$node"
done
gpu=/sys/devices/platform/mavo-gpu/mavo/mavo-3d0/devfreq/mod_percent
chown 1000:1000 "$gpu" && chmod 0664 "$gpu"
# A sysctl node cannot be given away: the kernel refuses chown and chmod of
# it. What they printed is kept for the suite.
mkdir -p /run/bring-up
sysctl_node=/proc/sys/drem/sched_low_latency
chown 1000:1000 "$sysctl_node" 2>/run/bring-up/sysctl-chown
chmod 0666 "$sysctl_node" 2>/run/bring-up/sysctl-chmod

# Runs a command line as the client, with the library on its library path.
# su drops every capability with root's uid; the time limit keeps a stuck
# program from holding the VM until the host's limit.
as_client() {
  timeout -s KILL 300 su -s /bin/sh device -c "LD_LIBRARY_PATH=/device/lib exec $1"
}

echo "DEVICE-SUITE-BEGIN"
as_client "/device/bin/vanto_device_tests --gtest_color=no"
echo "DEVICE-SUITE-STATUS=$?"
if [ -x /device/run/command ]; then
  echo "DEVICE-RUN-BEGIN"
  as_client /device/run/command
  echo "DEVICE-RUN-STATUS=$?"
fi
poweroff -f
