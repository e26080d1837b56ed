#!/bin/bash
# First process of the test guest (instead of systemd): mounts what Wine and
# the tests need, mounts the project folder shared by the host over 9p at the
# same absolute path (vt.share=PATH on the kernel command line, if given),
# runs the job named there (vt.job=PATH) and powers off. Lines starting with "vt-guest:" tell the host how far it got.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root

say() { echo "vt-guest: $*" >/dev/console; }
power_off() {
  sync
  echo o >/proc/sysrq-trigger
  sleep 30
}

mnt() {  # type where [options]
  mountpoint -q "$2" 2>/dev/null && return 0
  mkdir -p "$2"
  mount -t "$1" ${3:+-o "$3"} "$1" "$2"
}
mnt proc /proc
mnt sysfs /sys
mnt devtmpfs /dev
mnt devpts /dev/pts gid=5,mode=620,ptmxmode=666
mnt tmpfs /dev/shm mode=1777
mnt tmpfs /run mode=755
mnt tmpfs /tmp mode=1777
echo 1 >/proc/sys/kernel/sysrq
hostname vtguest
ip link set lo up

share="" job=""
for word in $(cat /proc/cmdline); do
  case $word in
    vt.share=*) share=${word#vt.share=} ;;
    vt.job=*) job=${word#vt.job=} ;;
  esac
done
if [ -z "$job" ]; then
  say "no vt.job on the kernel command line"
  power_off
fi
if [ -n "$share" ]; then
  modprobe 9pnet_virtio && modprobe 9p
  mkdir -p "$share"
  if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose vtshare "$share"; then
    say "the shared project folder did not mount"
    power_off
  fi
  cd "$share" || power_off
fi
say "ready"
bash "$job" </dev/null >/dev/console 2>&1
say "job ended with $?"
cd /
[ -z "$share" ] || umount "$share" 2>/dev/null
power_off
