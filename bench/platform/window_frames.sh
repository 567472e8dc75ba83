#!/usr/bin/env bash
# Frames and CPU of the real window under Xvfb (software GL, as on a machine
# without a GPU), counted by the host itself (TRILLORA_FRAME_STATS): a still
# screen (the scale picker), the home screen (its "<NEW" marker pulses for as
# long as it shows) and autoplay practice, SECONDS each (default 20). With
# SHOTS=DIR, the window's picture at the end of each is kept there.
#   bench/platform/window_frames.sh build/startup/trillora [SECONDS] [WxH]
set -euo pipefail
app="$(realpath "$1")"
seconds="${2:-20}"
size="${3:-450x800}"
work="$(mktemp -d)"
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/../../tests/support/xvfb.sh"
XVFB_SCREEN="$((${size%x*} + 100))x$((${size#*x} + 100))x24" xvfb_start "$work"

# A singer who has been here before: the app opens on the home screen, no help pop-ups.
mkdir -p "$work/data"
echo '{"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil","swypehelp":"notnil","scaleshelp":"notnil"}' \
  >"$work/data/singerdata.json"
TRILLORA_FRAME_STATS=1 SDL_AUDIODRIVER=dummy "$app" --data-dir "$work/data" --window "$size" \
  >"$work/app.log" 2>&1 &
app_pid=$!
window="$(app_window)" || { echo "no window"; cat "$work/app.log"; exit 1; }

tap() { window_tap "$window" "$size" "$1" "$2"; }  # content units
measure() {
  sleep 2  # the transition into the screen settles
  kill -USR1 "$app_pid"
  sleep "$seconds"
  kill -USR1 "$app_pid"
  sleep 0.3
  if [ -n "${SHOTS:-}" ]; then mkdir -p "$SHOTS"; import -window "$window" "$SHOTS/${1%% *}.png"; fi
  echo "$1: $(grep 'since the last mark' "$work/app.log" | tail -1 | sed 's/^frame stats ([^)]*): //')"
}

sleep 3  # start-up and the home screen's entrance
kill -USR1 "$app_pid"
measure "home screen"
tap 180 324  # SCALES
measure "scale picker (still)"
tap 278 590  # START
sleep 3
tap 180 300  # autoplay on
measure "autoplay practice"
kill -TERM "$app_pid"
wait "$app_pid" || true
grep -o 'frame stats ([^,]*, [^)]*)' "$work/app.log" | head -1 | sed "s/.*, /renderer ($size): /; s/)//"
