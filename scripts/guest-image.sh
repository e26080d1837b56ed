#!/usr/bin/env bash
# Builds the test guest: a Debian 12 amd64 system with the i386 architecture,
# 32-bit Wine, Xvfb, ctest and python3, in a raw ext4 image with its kernel
# and a small initrd beside it. scripts/guest-test.sh boots it under
# qemu-system-x86_64 to run the 32-bit Windows tests where this machine's
# kernel cannot start 32-bit programs.
#
# The image lands in a cache folder outside the source tree
# (VT_GUEST_CACHE, default /var/cache/veltrano-guest), named after a hash of
# this script and of the guest-side scripts it installs (tools/guest/init.sh,
# make-prefix.sh): later runs reuse it, and a change builds a new one. Everything comes from Debian's packages,
# through debootstrap and apt-get, from the Debian mirror that this machine's
# apt uses (VT_GUEST_MIRROR overrides it). Needs root.
#
# Prints the path of the image's folder on its last line.
#
# VT_GUEST_BUILD_STUB=ok|fail (for the check of this script's bookkeeping,
# tests/scripts/guest_image_cache_test.sh): instead of building and booting a
# guest, the build makes placeholder files (ok) or fails (fail); the cache
# folder's bookkeeping around it is the real one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VT_GUEST_CACHE:-/var/cache/veltrano-guest}
key=$(cat "$root/scripts/guest-image.sh" "$root/tools/guest/init.sh" "$root/tools/guest/make-prefix.sh" |
      sha256sum | cut -c1-16)
dir=$cache/guest-$key

if [ -f "$dir/ready" ]; then
  echo "$dir"
  exit 0
fi
stub=${VT_GUEST_BUILD_STUB:-}
if [ -z "$stub" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "guest image: building it needs root (debootstrap, chroot)" >&2
    exit 1
  fi
  for tool in debootstrap mkfs.ext4 qemu-system-x86_64; do
    command -v "$tool" >/dev/null || { echo "guest image: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
  done
fi

mkdir -p "$cache"
# One build at a time; a second caller waits for it (bounded) and reuses it.
exec 9>"$cache/lock"
if ! flock -w 1800 9; then
  echo "guest image: another build of the image held the lock for 30 minutes" >&2
  exit 1
fi
if [ -f "$dir/ready" ]; then
  echo "$dir"
  exit 0
fi

# Work folders of builds that were killed (they are removed on any other
# exit). Nothing else builds now (the lock): their chroot's mounts are let
# go first, and nothing is removed across a file system's border.
release_mounts() {  # root file system of a build
  local m
  for m in dev/pts dev proc sys; do
    if mountpoint -q "$1/$m" 2>/dev/null; then umount -l "$1/$m"; fi
  done
}
for stale in "$cache"/build.*; do
  [ -e "$stale" ] || continue
  [ ! -d "$stale/root" ] || release_mounts "$stale/root"
  rm -rf --one-file-system "$stale"
done

# Keeps this image and the newest other one (another branch may use it);
# removes the older ones.
prune_images() {
  local others=() d
  while IFS= read -r d; do
    [ "$d" = "$dir" ] || others+=("$d")
  done < <(ls -dt "$cache"/guest-* 2>/dev/null || true)
  if [ ${#others[@]} -gt 1 ]; then rm -rf --one-file-system "${others[@]:1}"; fi
}

# Moves the finished image into its place and marks it ready.
store_image() {  # folder of the finished image
  date -u +%FT%TZ >"$1/ready"
  rm -rf --one-file-system "$dir"
  mv "$1" "$dir"
  prune_images
}

started=$(date +%s)
work=$cache/build.$$
rootfs=$work/root
cleanup() {
  release_mounts "$rootfs"
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
rm -rf --one-file-system "$work"
mkdir -p "$rootfs"

if [ -n "$stub" ]; then
  [ "$stub" = ok ] || { echo "guest image: the stub build failed" >&2; exit 1; }
  mkdir -p "$work/out"
  : >"$work/out/vmlinuz"
  : >"$work/out/initrd"
  : >"$work/out/root.img"
  store_image "$work/out"
  echo "== guest image: built in $(( $(date +%s) - started )) s" >&2
  echo "$dir"
  exit 0
fi

# The Debian mirror that apt uses here (deb822 or one-line sources).
mirror=${VT_GUEST_MIRROR:-}
security=""
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  for uri in $(grep -oE '(https?|file)://[^ ]+' "$f" | sed 's,/*$,,' || true); do
    case $uri in
      */debian-security) [ -n "$security" ] || security=$uri ;;
      */debian) [ -n "$mirror" ] || mirror=$uri ;;
    esac
  done
done
mirror=${mirror:-http://deb.debian.org/debian}

echo "== guest image: building $dir from $mirror (a few minutes, once)" >&2

# A bounded network step gets a second try.
retry() {
  "$@" || { echo "guest image: retrying: $*" >&2; sleep 5; "$@"; }
}

bootstrap() {
  rm -rf "$rootfs" && mkdir -p "$rootfs" &&
    timeout 1200 debootstrap --variant=minbase --arch=amd64 bookworm "$rootfs" "$mirror"
}
retry bootstrap >"$work.debootstrap.log" 2>&1 || {
  tail -n 30 "$work.debootstrap.log" >&2
  rm -f "$work.debootstrap.log"
  echo "guest image: debootstrap failed" >&2
  exit 1
}
rm -f "$work.debootstrap.log"

mount --bind /proc "$rootfs/proc"
mount --bind /sys "$rootfs/sys"
mount --bind /dev "$rootfs/dev"
mount --bind /dev/pts "$rootfs/dev/pts"
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  if [ -n "$security" ]; then echo "deb $security bookworm-security main"; fi
} >"$rootfs/etc/apt/sources.list"
# No services start inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
chmod +x "$rootfs/usr/sbin/policy-rc.d"
# A small initrd: only what mounts the root file system on a virtio disk.
mkdir -p "$rootfs/etc/initramfs-tools/conf.d"
printf 'MODULES=list\nCOMPRESS=gzip\n' >"$rootfs/etc/initramfs-tools/conf.d/veltrano-guest.conf"
printf 'virtio_pci\nvirtio_blk\next4\n' >"$rootfs/etc/initramfs-tools/modules"

# Wine's fonts and its X extension libraries (both architectures) are only
# recommended by Wine: named here, or window captions draw as letters.
x_libs=(libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1 libxxf86vm1
        libxext6 libfreetype6 libfontconfig1)
pkgs=(linux-image-amd64 initramfs-tools kmod iproute2 procps
      wine wine32:i386 wine64 fonts-wine fonts-liberation fonts-dejavu-core
      xvfb xauth cmake python3 "${x_libs[@]}")
for p in "${x_libs[@]}"; do pkgs+=("$p:i386"); done
in_root() {  # seconds command...
  timeout "$1" chroot "$rootfs" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    LANG=C.UTF-8 "${@:2}"
}
in_root 60 dpkg --add-architecture i386
log=$work/apt.log
if ! { retry in_root 900 apt-get -q update &&
       retry in_root 2400 apt-get -q -y --no-install-recommends \
         -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold install "${pkgs[@]}"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "guest image: installing the guest's packages failed" >&2
  exit 1
fi
in_root 60 apt-get clean
rm -f "$rootfs/usr/sbin/policy-rc.d"
rm -rf "$rootfs/var/lib/apt/lists/"*
release_mounts "$rootfs"

install -m 755 "$root/tools/guest/init.sh" "$rootfs/usr/local/sbin/vt-init"
install -m 755 "$root/tools/guest/make-prefix.sh" "$rootfs/usr/local/sbin/vt-make-prefix"
echo vtguest >"$rootfs/etc/hostname"
printf '127.0.0.1 localhost\n127.0.1.1 vtguest\n::1 localhost\n' >"$rootfs/etc/hosts"

newest() {  # glob: the last of its matches in version order, or nothing
  ls -d $1 2>/dev/null | sort -V | tail -n 1 || true
}
kernel=$(newest "$rootfs/boot/vmlinuz-*")
initrd=$(newest "$rootfs/boot/initrd.img-*")
if [ -z "$kernel" ] || [ -z "$initrd" ]; then
  echo "guest image: the guest's kernel or initrd is missing in $rootfs/boot" >&2
  exit 1
fi
mkdir -p "$work/out"
cp "$kernel" "$work/out/vmlinuz"
cp "$initrd" "$work/out/initrd"
# 6 GiB: one test grows a file to 2 GiB, and mingw's run time checks the free
# space of Wine's drive Z:, the guest's root. The guest then boots once to
# make the Wine prefix into the image (bounded; a second try on failure).
cpus=$(nproc)
[ "$cpus" -le 4 ] || cpus=4
make_image() {
  rm -f "$work/out/root.img"
  mkfs.ext4 -q -L vtguest -d "$rootfs" "$work/out/root.img" 6G >"$log" 2>&1 || {
    cat "$log" >&2
    echo "guest image: mkfs.ext4 failed" >&2
    return 1
  }
  timeout -k 15 3300 qemu-system-x86_64 \
    -accel tcg,thread=multi -smp "$cpus" -m 4096 -cpu max,-smap \
    -kernel "$work/out/vmlinuz" -initrd "$work/out/initrd" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=1 init=/usr/local/sbin/vt-init vt.job=/usr/local/sbin/vt-make-prefix" \
    -drive "file=$work/out/root.img,format=raw,if=virtio" \
    -nic none -display none -monitor none -serial "file:$work/console.log" -no-reboot \
    </dev/null >"$log" 2>&1
  if ! grep -q "vt-guest: prefix made" "$work/console.log"; then
    tail -n 20 "$work/console.log" "$log" >&2
    echo "guest image: the guest did not make its Wine prefix" >&2
    return 1
  fi
  grep "vt-guest: prefix made" "$work/console.log" | tr -d '\r' >&2
}
retry make_image || exit 1
store_image "$work/out"
echo "== guest image: built in $(( $(date +%s) - started )) s" >&2
echo "$dir"
