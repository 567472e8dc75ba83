# Source it: xvfb_start WORKDIR starts a virtual X display and sets DISPLAY
# and xvfb_pid (the caller kills it). Xvfb picks a free display number itself
# and says it once it accepts clients, so suites started together never race
# for one and nobody sleeps longer than the server needs. XVFB_SCREEN sets
# the screen's size (default 600x900x24, room for a 450x800 window).
xvfb_start() {
  local work="$1"
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-600x900x24}" -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$work/xvfb.display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$work/xvfb.display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/xvfb.display")"
}

# app_window: the app's window id once it has opened (within 10 s), or fails.
app_window() {
  local window
  for _ in $(seq 1 100); do
    window="$(xdotool search --name '^Trillora$' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && { echo "$window"; return 0; }
    sleep 0.1
  done
  return 1
}

# window_tap WINDOW WxH X Y: a click on the app's window of WxH pixels at X, Y
# in content units (360 across, the height from the window's aspect as the
# app works it out, letterboxed).
window_tap() {
  local window="$1" size="$2" w h
  w="${size%x*}" h="${size#*x}"
  read -r px py < <(awk -v w="$w" -v h="$h" -v x="$3" -v y="$4" 'BEGIN {
    c = int(360 * h / w * (h / w >= 2 ? 0.92 : 1)); s = w / 360; if (h / c < s) s = h / c
    printf "%d %d\n", (w - 360 * s) / 2 + x * s, (h - c * s) / 2 + y * s }')
  xdotool mousemove --window "$window" "$px" "$py" click 1
}
