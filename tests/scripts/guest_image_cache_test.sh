#!/usr/bin/env bash
# The guest image's cache bookkeeping (scripts/guest-image.sh) without booting
# a guest: the build is replaced by its stub (VT_GUEST_BUILD_STUB), everything
# around it - the "ready" mark, reuse, clean-up of older images and of killed
# builds - is the script's own, run in a temporary cache folder.
#   guest_image_cache_test.sh <source root>
set -u
root=$1
script=$root/scripts/guest-image.sh
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
export VT_GUEST_CACHE=$cache
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

run_rc() {  # stub: sets out and rc from one run
  local log
  log=$(mktemp)
  rc=0
  VT_GUEST_BUILD_STUB=$1 "$script" >"$log" 2>"$log.err" || rc=$?
  out=$(tail -n 1 "$log")
  rm -f "$log" "$log.err"
}
images() { ls -d "$cache"/guest-* 2>/dev/null | sort; }

# An empty cache: the image is built, marked ready and named on the last line.
run_rc ok
[ "$rc" = 0 ] || fail "empty cache: exit code $rc"
case $out in "$cache"/guest-*) ;; *) fail "empty cache: last line '$out' is no image folder" ;; esac
[ -f "$out/ready" ] || fail "empty cache: the image is not marked ready"
[ "$(images)" = "$out" ] || fail "empty cache: the cache holds $(images | tr '\n' ' ')"
ls -d "$cache"/build.* >/dev/null 2>&1 && fail "empty cache: a work folder was left"
image=$out

# A ready image is reused, even when a build would fail now.
mtime=$(stat -c %Y "$image/ready")
run_rc fail
[ "$rc" = 0 ] || fail "ready image: exit code $rc"
[ "$out" = "$image" ] || fail "ready image: last line '$out'"
[ "$(stat -c %Y "$image/ready")" = "$mtime" ] || fail "ready image: it was built again"

# An image without its mark (a build cut off) is built again.
rm -f "$image/ready"
run_rc ok
[ "$rc" = 0 ] && [ -f "$image/ready" ] || fail "unmarked image: not built again (exit code $rc)"

# Older images: the new one and the newest other one stay, the rest go.
rm -rf "$image"
for age in 3 2 1; do
  mkdir -p "$cache/guest-old$age"
  touch "$cache/guest-old$age/ready"
  touch -d "-$age hour" "$cache/guest-old$age"
done
run_rc ok
[ "$rc" = 0 ] || fail "older images: exit code $rc"
expected=$(printf '%s\n' "$cache/guest-old1" "$image" | sort)
[ "$(images)" = "$expected" ] || fail "older images: the cache holds $(images | tr '\n' ' ')"

# One older image: it stays beside the new one.
rm -rf "$image" "$cache/guest-old1"
mkdir -p "$cache/guest-old2"
run_rc ok
expected=$(printf '%s\n' "$cache/guest-old2" "$image" | sort)
[ "$rc" = 0 ] && [ "$(images)" = "$expected" ] || fail "one older image: the cache holds $(images | tr '\n' ' ')"

# A failed build: exit code 1, no image, the older ones and nothing else left.
rm -rf "$image"
mkdir -p "$cache/build.99999/root/boot"
run_rc fail
[ "$rc" = 1 ] || fail "failed build: exit code $rc"
[ ! -e "$image" ] || fail "failed build: an image folder was made"
[ "$(images)" = "$cache/guest-old2" ] || fail "failed build: the cache holds $(images | tr '\n' ' ')"
ls -d "$cache"/build.* >/dev/null 2>&1 && fail "failed build: the killed build's work folder was left"

[ "$failures" = 0 ] || exit 1
echo "guest image cache: all checks passed"
