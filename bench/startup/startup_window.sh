#!/usr/bin/env bash
# What a singer waits for at launch, in the real window under Xvfb (software
# GL, as on a machine without a GPU): from starting the app to the first
# frame of the screen it routes to (the terms for a first run, home for a
# returning singer), warm (one launch first, not counted), RUNS launches of
# each case (default 10), min / median / max in ms; and the resident memory
# at home once the piano has loaded. The app reports the moment itself
# (TRILLORA_FRAME_STATS), on the wall clock this script also reads.
#   bench/startup/startup_window.sh build/startup/trillora [RUNS]
set -euo pipefail
app="$(realpath "$1")"
runs="${2:-10}"
library="$(dirname "$app")/../bench/startup/trillora-bench-library"
work="$(mktemp -d)"
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/../../tests/support/xvfb.sh"
xvfb_start "$work"
export SDL_AUDIODRIVER=dummy TRILLORA_FRAME_STATS=1

returning='{"voice":3,"gender":"male","saveformat":"1.4","appversion":"2.1.0","splashhelp":"notnil"}'
mkdir -p "$work/returning" "$work/large"
echo "$returning" >"$work/returning/singerdata.json"
"$library" "$work/large-as-stored" 20000 20000
cp -a "$work/large-as-stored/." "$work/large/"  # saved back by its warm launch

# An app that can stop by itself after its first frame is let do so.
quits="$("$app" --help 2>/dev/null | grep -o -- --quit-after-first-frame || true)"

# One launch in DATA: prints the ms from the start to the first frame of a
# screen (and that screen); with KEEP=1 the app stays up for rss_at_home.
launch() {
  local data="$1" log="$work/app.log" started
  : >"$log"
  started="$EPOCHREALTIME"
  local quit=""
  [ "${KEEP:-0}" = 1 ] || [ -z "$quits" ] || quit=--quit-after-first-frame
  "$app" --data-dir "$data" --window 450x800 $quit >"$log" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 2000); do grep -q 'first frame of' "$log" && break; sleep 0.005; done
  local line
  line="$(grep -m1 'first frame of' "$log" || true)"
  [ -n "$line" ] || { echo "no first frame"; cat "$log"; exit 1; }
  local wall screen
  wall="$(sed 's/.*wall clock \([0-9.]*\) ms.*/\1/' <<<"$line")"
  screen="$(sed 's/.*first frame of \([a-z]*\) .*/\1/' <<<"$line")"
  awk -v w="$wall" -v s="$started" -v n="$screen" 'BEGIN { printf "%.1f %s\n", w - s * 1000, n }'
  if [ "${KEEP:-0}" != 1 ]; then
    [ -n "$quit" ] || kill -TERM "$app_pid"
    wait "$app_pid" || true
  fi
}

# min / median / max of the first column of stdin.
summary() { sort -n | awk '{ v[NR] = $1 } END { printf "min %.1f  median %.1f  max %.1f ms", v[1], v[int((NR + 1) / 2)], v[NR] }'; }

# measure WHAT DATA [SOURCE]: launches in DATA; with SOURCE, DATA is made a
# fresh copy of it before every launch (a first launch on those files).
measure() {
  local what="$1" data="$2" source="${3:-}"
  fresh() { [ -z "$source" ] || { rm -rf "$data"; mkdir -p "$data"; cp -a "$source/." "$data/"; }; }
  mkdir -p "$data"
  fresh
  launch "$data" >/dev/null  # warm
  for _ in $(seq 1 "$runs"); do
    fresh
    launch "$data"
  done >"$work/times"
  local screens
  screens="$(awk '{ print $2 }' "$work/times" | sort -u | tr '\n' ' ')"
  printf '%-48s %s  (%s)\n' "$what" "$(summary <"$work/times")" "${screens% }"
}

mkdir -p "$work/nothing"
echo "From the start to the first frame of the routed screen, 450x800, $runs warm launches each:"
measure "first run (no files)" "$work/first" "$work/nothing"
measure "returning singer" "$work/returning"
measure "20 000 + 20 000 records, first launch on them" "$work/large-first" "$work/large-as-stored"
measure "20 000 + 20 000 records, later launches" "$work/large"

# Resident memory at home with a small library, once the piano has loaded.
KEEP=1 launch "$work/returning" >/dev/null
sleep 3
echo "resident memory at home (returning singer): $(awk '/^VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$app_pid/status")" \
  "($(grep -m1 -o 'frame stats ([^)]*' "$work/app.log" || echo "$(grep -o 'frame stats' "$work/app.log" | head -1)"))"
echo "threads: $(ls "/proc/$app_pid/task" | wc -l); GL driver mapped: $(grep -c -E 'libLLVM|swrast|llvmpipe' "/proc/$app_pid/maps" || true)"
kill -TERM "$app_pid"
wait "$app_pid" || true
