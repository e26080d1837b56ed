#!/usr/bin/env bash
# Starts the simulated box, runs one command with the box's ports in the
# environment (NETBOX_PORT, NETBOX_CONTROL, NETBOX_TUNNEL, NETBOX_DEAD,
# NETBOX_HANG) and stops the box again, also when the command fails.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# In the end-to-end check's work folder where it runs in one (VT_CHECK_WORK,
# removed by the checks' runner also when the check passes its limit).
out=$(mktemp "${VT_CHECK_WORK:-${TMPDIR:-/tmp}}/netbox_XXXX")
python3 "$here/netbox.py" --port 0 --lifetime 900 >"$out" 2>"$out.err" &
box=$!
cleanup() {
  kill "$box" 2>/dev/null
  wait "$box" 2>/dev/null
  rm -f "$out" "$out.err"
}
trap cleanup EXIT
line=""
for _ in $(seq 1 100); do
  line=$(grep -m1 '^netbox ' "$out" || true)
  [ -n "$line" ] && break
  kill -0 "$box" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$line" ]; then
  echo "the simulated box did not start" >&2
  cat "$out.err" >&2
  exit 1
fi
for field in $line; do
  case $field in
    port=*) export NETBOX_PORT=${field#port=} ;;
    control=*) export NETBOX_CONTROL=${field#control=} ;;
    tunnel=*) export NETBOX_TUNNEL=${field#tunnel=} ;;
    dead=*) export NETBOX_DEAD=${field#dead=} ;;
    hang=*) export NETBOX_HANG=${field#hang=} ;;
  esac
done
"$@"
rc=$?
if [ $rc -ne 0 ] && [ -s "$out.err" ]; then
  echo "--- simulated box log (last lines) ---" >&2
  tail -n 40 "$out.err" >&2
fi
exit $rc
