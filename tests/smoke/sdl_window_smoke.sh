#!/usr/bin/env bash
# The real window under Xvfb: it starts, draws its first screen (the X
# display's screenshot is not blank), draws nothing more while the screen
# stands still, takes a click, and quits cleanly on SIGTERM. Xvfb has no GPU,
# so the window draws with our rasteriser; with "gpu" it is made to draw
# through SDL's OpenGL renderer all the same (Mesa's software OpenGL).
set -euo pipefail
app="$1"
mode="${2:-}"
if [ "$mode" = gpu ]; then export SDL_RENDER_DRIVER=opengl; fi
work="$(mktemp -d)"
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/../support/xvfb.sh"
xvfb_start "$work"
display="$DISPLAY"

DISPLAY="$display" SDL_AUDIODRIVER=dummy TRILLORA_FRAME_STATS=1 "$app" --data-dir "$work/data" --window 450x800 \
  >"$work/app.log" 2>&1 &
app_pid=$!

# Wait for the first screen (the terms screen fades in within about half a second).
lit=0
for _ in $(seq 1 60); do
  sleep 0.25
  kill -0 "$app_pid" 2>/dev/null || { echo "the app exited early"; cat "$work/app.log"; exit 1; }
  DISPLAY="$display" import -window root "$work/shot.png" 2>/dev/null || continue
  # Not blank: more than a handful of distinct colours on the screen.
  colours=$(convert "$work/shot.png" -format '%k' info:)
  if [ "$colours" -gt 20 ]; then lit=1; break; fi
done
[ "$lit" = 1 ] || { echo "the window stayed blank"; cat "$work/app.log"; exit 1; }

# A mark (SIGUSR1) has the app report the frames since the one before; this
# waits for its line.
marks() { grep -c 'since the last mark' "$work/app.log" || true; }
mark() {
  local before
  before="$(marks)"
  kill -USR1 "$app_pid"
  for _ in $(seq 1 250); do
    [ "$(marks)" -gt "$before" ] && break
    sleep 0.02
  done
  grep 'since the last mark' "$work/app.log" | tail -1
}
# The terms screen comes in for about two seconds, without a pause as long
# as half a second: it is in once half a second passes without a frame.
mark >/dev/null
settled=0
for _ in $(seq 1 20); do
  sleep 0.5
  case "$(mark)" in *", 0 frames "*) settled=1; break ;; esac
done
[ "$settled" = 1 ] || { echo "the first screen never came to rest"; cat "$work/app.log"; exit 1; }
# Then it stands still: no frames over two seconds.
sleep 2
still="$(mark)"
case "$still" in
  *", 0 frames "*) ;;
  *) echo "a still screen was drawn again: $still"; exit 1 ;;
esac
case "$mode:$still" in
  gpu:*"our rasteriser"*) echo "asked for the GPU renderer, drew without it: $still"; exit 1 ;;
esac

# A click reaches the app without harm.
DISPLAY="$display" xdotool mousemove 300 450 click 1 || true
sleep 0.3
kill -0 "$app_pid" 2>/dev/null || { echo "the app died after a click"; cat "$work/app.log"; exit 1; }

kill -TERM "$app_pid"
status=0
for _ in $(seq 1 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then echo "the app ignored SIGTERM"; exit 1; fi
wait "$app_pid" || status=$?
[ "$status" = 0 ] || { echo "the app exited with $status on SIGTERM"; cat "$work/app.log"; exit 1; }
echo "window smoke test passed ($colours colours on the first screen; ${still#frame stats (since the last mark, })"
