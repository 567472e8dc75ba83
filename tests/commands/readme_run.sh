#!/usr/bin/env bash
# The README's run command itself, as a newcomer types it, on the tree that
# scripts/test has just built: under Xvfb, `scripts/run --quit-after-first-frame`
# starts the share service, opens the window on the terms screen, draws it,
# exits with 0, and leaves no share service behind.
#   tests/commands/readme_run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/support/xvfb.sh"
work="$(mktemp -d)"
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "readme run: $*" >&2; cat "$work/run.log" >&2 2>/dev/null || true; exit 1; }

xvfb_start "$work"
# A singer's first start: nothing kept yet (the data folders follow XDG_DATA_HOME).
status=0
XDG_DATA_HOME="$work/xdg" SDL_AUDIODRIVER=dummy \
  timeout 600 "$root/scripts/run" --quit-after-first-frame >"$work/run.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "scripts/run exited with $status"
grep -q "^first frame drawn: scenedisclaimer$" "$work/run.log" || fail "the first frame was not the terms screen's"

address="$(grep -o 'listening on [^ ]*' "$work/xdg/trillora-server/listening.log" | cut -d' ' -f3)" ||
  fail "the share service did not start"
# Gone with the app: nothing answers on its port any more.
if curl -s -o /dev/null --max-time 5 "http://$address/"; then fail "the share service outlived the app"; fi
echo "scripts/run drew the terms screen and exited cleanly; its share service ($address) stopped with it"
