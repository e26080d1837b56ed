#!/usr/bin/env bash
# Runs the Windows tests of the 32-bit build (build/win) under 32-bit Wine in
# an emulated 32-bit-capable machine, for hosts whose kernel cannot start
# 32-bit programs.
#   scripts/guest-test.sh [ctest arguments...]     e.g. -R driver_load_tests
# Without arguments every test of build/win runs. The guest (built once by
# scripts/guest-image.sh) boots under qemu-system-x86_64 with software
# emulation; the project folder is shared into it at the same absolute path,
# so the build's paths hold, and results and test output land in build/win
# (the ctest log, the guest's console and its exit code in build/win/guest-run).
# The exit code is ctest's. A guest that does not come up is booted once more;
# every wait is bounded:
#   VT_GUEST_BOOT_TIMEOUT  seconds until the guest must be ready (300)
#   VT_GUEST_TIMEOUT       seconds for the whole run (3000)
#   VT_GUEST_CPUS          processors of the guest (host's, at most 4)
#   VT_GUEST_JOBS          tests run at once in the guest (as many as processors)
#   VT_GUEST_BUILD=0       run build/win as it is, without bringing it up to date
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win
run=$build/guest-run
boot_timeout=${VT_GUEST_BOOT_TIMEOUT:-300}
total_timeout=${VT_GUEST_TIMEOUT:-3000}
cpus=${VT_GUEST_CPUS:-$(nproc)}
[ "$cpus" -le 4 ] || cpus=4
jobs=${VT_GUEST_JOBS:-$cpus}

fail() { echo "guest stage FAILED: $*" >&2; exit 1; }

case $root in
  *[[:space:]]*) fail "the project path '$root' contains a blank; the guest's kernel command line cannot carry it" ;;
esac
command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is missing (scripts/install-deps.sh)"
[ "${VT_GUEST_BUILD:-1}" = 0 ] || "$root/scripts/build.sh" win
image=$("$root/scripts/guest-image.sh" | tail -n 1) || fail "the guest image could not be built"
[ -f "$image/ready" ] || fail "no guest image in '$image'"

rm -rf "$run"
mkdir -p "$run"
# The job the guest's init runs: the settings of this run, then the test
# runner from the shared tree.
{
  echo "# Written by scripts/guest-test.sh for one run."
  printf 'VT_ROOT=%q\nVT_BUILD=%q\nVT_RUN=%q\nVT_JOBS=%q\nVT_LANG=%q\nVT_TZ=%q\n' \
    "$root" "$build" "$run" "$jobs" "${LANG:-C.UTF-8}" "${TZ:-}"
  printf 'VT_CTEST_ARGS=(%s)\n' "$(printf '%q ' "$@")"
  printf 'source %q\n' "$root/tools/guest/run-tests.sh"
} >"$run/job.sh"

console=$run/console.log
qemu_pid=""
tail_pid=""
stop_guest() {
  if [ -n "$qemu_pid" ]; then kill "$qemu_pid" 2>/dev/null || true; fi
  if [ -n "$tail_pid" ]; then kill "$tail_pid" 2>/dev/null || true; fi
}
trap stop_guest EXIT

# One boot: returns 0 once the guest said it was ready (whatever the tests
# then did), 1 when it did not come up in time.
boot() {
  : >"$console"
  rm -f "$run/rc"
  # -cpu max without SMAP: with SMAP every 32-bit Wine process faults in the
  # guest's kernel at a 32-bit iret under this QEMU's software emulation.
  timeout -k 15 "$total_timeout" qemu-system-x86_64 \
    -accel tcg,thread=multi -smp "$cpus" -m 4096 -cpu max,-smap \
    -kernel "$image/vmlinuz" -initrd "$image/initrd" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=1 init=/usr/local/sbin/vt-init vt.share=$root vt.job=$run/job.sh" \
    -drive "file=$image/root.img,format=raw,if=virtio,snapshot=on,cache=unsafe" \
    -fsdev "local,id=vtfs,path=$root,security_model=none" \
    -device virtio-9p-pci,fsdev=vtfs,mount_tag=vtshare \
    -nic none -display none -monitor none -serial "file:$console" -no-reboot \
    </dev/null >"$run/qemu.log" 2>&1 &
  qemu_pid=$!
  tail -n +1 -F --pid="$qemu_pid" "$console" 2>/dev/null | sed -u 's/\r$//' &
  tail_pid=$!
  local waited=0 up=0
  while kill -0 "$qemu_pid" 2>/dev/null; do
    if grep -q "vt-guest: ready" "$console"; then up=1; break; fi
    if [ "$waited" -ge "$boot_timeout" ]; then
      echo "guest stage: the guest was not ready after $boot_timeout s" >&2
      kill "$qemu_pid" 2>/dev/null || true
      break
    fi
    sleep 1
    waited=$((waited + 1))
  done
  local qemu_rc=0
  wait "$qemu_pid" || qemu_rc=$?
  qemu_pid=""
  wait "$tail_pid" 2>/dev/null || true
  tail_pid=""
  grep -q "vt-guest: ready" "$console" && up=1
  if [ "$up" = 0 ]; then
    echo "guest stage: the guest did not come up (QEMU exit code $qemu_rc); its console:" >&2
    tail -n 20 "$console" >&2
    tail -n 5 "$run/qemu.log" >&2
    return 1
  fi
  if [ "$qemu_rc" = 124 ] || [ "$qemu_rc" = 137 ]; then
    echo "guest stage: the guest ran out of its $total_timeout s and was stopped" >&2
  fi
  return 0
}

started=$(date +%s)
echo "== guest stage: $cpus processors, $jobs tests at once, image $image"
if ! boot; then
  echo "guest stage: booting once more" >&2
  boot || fail "the guest did not boot twice; see $console and $run/qemu.log"
fi
echo "== guest stage: $(( $(date +%s) - started )) s"
[ -f "$run/rc" ] || fail "the tests in the guest did not finish (no exit code); see $console"
rc=$(cat "$run/rc")
[ "$rc" = 0 ] || echo "guest stage: ctest in the guest exited with $rc; its log is $run/ctest.log" >&2
exit "$rc"
