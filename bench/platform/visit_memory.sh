#!/usr/bin/env bash
# Memory per screen visit in the real window under Xvfb: from the home
# screen, ROUNDS visits (default 20) of each screen in turn (the dashboard,
# the routine list, the scale picker, practice with autoplay, the scale
# creator, the sharing center), each visit there and back; the anonymous
# memory (RssAnon) after the first visit and after the last gives the growth
# per visit of that screen, and the whole run's growth over the first round.
# SCREENS="practice ..." visits only those; TRACE=1 prints every visit's figure.
#   bench/platform/visit_memory.sh build/startup/trillora [ROUNDS] [WxH]
set -euo pipefail
app="$(realpath "$1")"
rounds="${2:-20}"
size="${3:-450x800}"
work="$(mktemp -d)"
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/../../tests/support/xvfb.sh"
XVFB_SCREEN="$((${size%x*} + 100))x$((${size#*x} + 100))x24" xvfb_start "$work"

# A singer who has seen every help pop-up: visits go straight in and out.
mkdir -p "$work/data"
echo '{"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil","swypehelp":"notnil",
"scaleshelp":"notnil","routineshelp":"notnil","createhelp":"notnil","createroutinehelp":"notnil"}' >"$work/data/singerdata.json"
SDL_AUDIODRIVER=dummy "$app" --data-dir "$work/data" --window "$size" >"$work/app.log" 2>&1 &
app_pid=$!
window="$(app_window)" || { echo "no window"; cat "$work/app.log"; exit 1; }
sleep 3

tap() { window_tap "$window" "$size" "$1" "$2"; }  # content units
back() { xdotool key --window "$window" Escape; }
anonMb() { awk '/^RssAnon/ { printf "%.1f", $2 / 1024 }' "/proc/$app_pid/status"; }

# The home screen's buttons (content units), and each visit there and back.
visit() {
  case "$1" in
    dashboard) tap 180 152; sleep 1.2; back; sleep 1 ;;
    routines) tap 180 238; sleep 1.2; back; sleep 1 ;;
    scales) tap 180 324; sleep 1.2; back; sleep 1 ;;
    practice) tap 180 324; sleep 1.2; tap 278 590; sleep 1.5; tap 180 300; sleep 3; back; sleep 1; back; sleep 1 ;;
    creator) tap 180 410; sleep 1.2; back; sleep 1 ;;
    sharing) tap 180 496; sleep 1.2; back; sleep 1 ;;
  esac
}

start="$(anonMb)"
printf '%-10s %10s %10s %12s\n' screen "first MB" "last MB" "MB a visit"
for screen in ${SCREENS:-dashboard routines scales practice creator sharing}; do
  visit "$screen"
  first="$(anonMb)"
  for n in $(seq 2 "$rounds"); do
    visit "$screen"
    [ "${TRACE:-0}" != 1 ] || echo "  $screen visit $n: $(anonMb) MB"
  done
  last="$(anonMb)"
  awk -v s="$screen" -v a="$first" -v b="$last" -v n="$rounds" 'BEGIN { printf "%-10s %10.1f %10.1f %12.2f\n", s, a, b, (b - a) / (n - 1) }'
done
echo "anonymous memory at home before the visits: $start MB, after them: $(anonMb) MB ($size, $rounds visits a screen)"
kill -TERM "$app_pid"
wait "$app_pid" || true
