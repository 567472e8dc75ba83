# Source it: xvfb_start WORKDIR starts a virtual X display and sets DISPLAY
# and xvfb_pid (the caller kills it). Xvfb picks a free display number itself
# and says it once it accepts clients, so suites started together never race
# for one and nobody sleeps longer than the server needs.
xvfb_start() {
  local work="$1"
  Xvfb -displayfd 3 -screen 0 600x900x24 -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$work/xvfb.display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$work/xvfb.display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/xvfb.display")"
}
