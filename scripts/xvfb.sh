# Sourced: xvfb_start starts an Xvfb on a display number it finds free itself
# (-displayfd: no other run starting at the same moment can take the same
# one), waits until it takes clients (at most 30 s: an emulated machine is
# slow to start it), and sets DISPLAY and xvfb_pid. The caller ends it
# (kill "$xvfb_pid").
xvfb_start() {
  local number
  number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do [ -s "$number" ] && break; sleep 0.1; done
  local n
  n=$(tr -dc '0-9' <"$number")
  rm -f "$number"
  [ -n "$n" ] || { kill "$xvfb_pid" 2>/dev/null; xvfb_pid=""; return 1; }
  export DISPLAY=:$n
}
