#!/usr/bin/env bash
# Opens the shared-code page for a collection named <script>alert(1)</script>
# in headless Chromium: the name must show as text and no injected script may
# exist; a phone-sized screenshot of the page is kept.
# Exit 77 (skipped) when Chromium is not installed.
set -euo pipefail
server="$1"
screenshot="$2"
browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -z "$browser" ]; then
  echo "SKIPPED: chromium is not installed (Debian package chromium)"
  exit 77
fi
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --listen 127.0.0.1:0 --db "sqlite:$work/share.db" --access-log off > "$work/out" &
server_pid=$!
for _ in $(seq 100); do
  grep -q listening "$work/out" 2>/dev/null && break
  sleep 0.05
done
port="$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/out")"
[ -n "$port" ] || { echo "the server did not start"; exit 1; }

url="http://127.0.0.1:$port/mysharecode.php?code=K7MW3QXP9A&collection=%3Cscript%3Ealert(1)%3C%2Fscript%3E"
flags=(--headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile")
timeout 60 "$browser" "${flags[@]}" --dump-dom "$url" > "$work/dom.html" 2> "$work/chromium.log"

fail=0
if ! grep -qF '&lt;script&gt;alert(1)&lt;/script&gt;' "$work/dom.html"; then
  echo "FAIL: the collection name is not shown as literal text"; fail=1
fi
if grep -qF '<script>alert(1)' "$work/dom.html"; then
  echo "FAIL: the collection name became a script element"; fail=1
fi
scripts="$(grep -o '<script' "$work/dom.html" | wc -l)"
if [ "$scripts" -ne 1 ]; then
  echo "FAIL: expected only the page's own script, found $scripts script elements"; fail=1
fi
if ! grep -qF 'K7MW3QXP9A' "$work/dom.html"; then
  echo "FAIL: the code is not on the page"; fail=1
fi

mkdir -p "$(dirname "$screenshot")"
timeout 60 "$browser" "${flags[@]}" --hide-scrollbars --window-size=390,844 \
  --screenshot="$screenshot" "$url" >> "$work/chromium.log" 2>&1
if [ ! -s "$screenshot" ]; then
  echo "FAIL: no screenshot was written"; fail=1
else
  echo "screenshot: $screenshot"
fi
[ "$fail" -eq 0 ] || { cat "$work/dom.html"; exit 1; }
echo "share page shows the name literally and runs no injected script"
