#!/usr/bin/env bash
# The Debian packages as a singer and an operator get them: lintian finds no
# error (its warnings are shown), the menu entry and the metainfo validate, the
# systemd unit parses, and both packages, unpacked into a temporary root, run
# from there: the content is complete, a flow goes through the first-run
# journey on it, the window opens from the menu entry under Xvfb and keeps the
# singer's files in the XDG data folder, and the share service does a round
# trip on loopback with its packaged settings.
#   tests/package/check_packages.sh BUILD PACKAGES
set -euo pipefail
build="$(cd "$1" && pwd)"
packages="$(cd "$2" && pwd)"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
app_deb="$(ls "$packages"/trillora_*.deb)"
server_deb="$(ls "$packages"/trillora-server_*.deb)"

work="$(mktemp -d)"
cleanup() {
  for pid in "${app_pid:-}" "${server_pid:-}" "${xvfb_pid:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }
step() { echo "== $*"; }

step "lintian"
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$app_deb" "$server_deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors"

root="$work/root"
mkdir -p "$root"
dpkg-deb -x "$app_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
# What the packages depend on comes from this machine, as apt would have it.
ln -s /usr/share/fonts "$root/usr/share/fonts"

step "menu entry and metainfo"
desktop="$(ls "$root"/usr/share/applications/*.desktop)"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
icon="$(sed -n 's/^Icon=//p' "$desktop")"
for size in 48 64 128 256 512; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "no ${size}px icon $icon"
done

step "systemd unit"
unit="$work/trillora-server.service"
sed -e "s|/usr/sbin/|$root/usr/sbin/|" -e "s|/etc/default/|$root/etc/default/|" \
  "$root/lib/systemd/system/trillora-server.service" >"$unit"
verdict="$(systemd-analyze verify --man=no "$unit" 2>&1)" || true
[ -z "$verdict" ] || fail "the unit does not verify: $verdict"
systemd-analyze security --offline=yes --root="$root" trillora-server.service 2>/dev/null | tail -1

step "versions and help"
app_version="$(dpkg-deb -f "$app_deb" Version)"
[ "$("$root/usr/bin/trillora" --version)" = "trillora $app_version" ] || fail "trillora --version is not $app_version"
[ "$("$root/usr/sbin/trillora-server" --version)" = "trillora-server $(dpkg-deb -f "$server_deb" Version)" ] ||
  fail "trillora-server --version is not the package's"
help="$(env -u TRILLORA_ASSETS XDG_DATA_HOME="$work/xdg" "$root/usr/bin/trillora" --help)"
grep -qF "(default $root/usr/share/trillora)" <<<"$help" || fail "the unpacked app does not find its content: $help"
grep -qF "(default $work/xdg/trillora)" <<<"$help" || fail "the data folder does not follow XDG_DATA_HOME: $help"
"$root/usr/sbin/trillora-server" --help | grep -q -- "--listen" || fail "trillora-server --help"

step "content"
cmake -DCONTENT="$root/usr/share/trillora" -P "$source_dir/tests/package/check_content.cmake"

step "first-run flow on the packaged content"
"$build/tools/trillora-flow" "$source_dir/flows/firstrun_man_high.flow" \
  --assets "$root/usr/share/trillora" --data-dir "$work/flow-data"
[ -f "$work/flow-data/singerdata.json" ] || fail "the first-run flow saved no profile"

step "the window, opened from the menu entry"
source "$source_dir/tests/support/xvfb.sh"
xvfb_start "$work"
display="$DISPLAY"
read -r -a command <<<"$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ %[fFuU]//g')"
mkdir -p "$work/home"
env -u TRILLORA_ASSETS DISPLAY="$display" SDL_AUDIODRIVER=dummy HOME="$work/home" XDG_DATA_HOME="$work/xdg" \
  PATH="$root/usr/bin:$PATH" "${command[@]}" >"$work/app.log" 2>&1 &
app_pid=$!
# The terms screen's pictures light the top of the window; without the
# content only its texts would show, on black.
lit=0
for _ in $(seq 1 60); do
  sleep 0.25
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "the app exited early"; }
  DISPLAY="$display" import -window root "$work/shot.png" 2>/dev/null || continue
  top="$(convert "$work/shot.png" -crop 100%x40%+0+0 -colorspace gray -format '%[fx:mean>0.03]' info:)"
  if [ "$top" = 1 ]; then lit=1; break; fi
done
[ "$lit" = 1 ] || { cat "$work/app.log"; fail "the window shows no pictures"; }
DISPLAY="$display" xdotool mousemove 300 450 click 1 || true
sleep 0.3
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "the app died after a click"; }
[ -d "$work/xdg/trillora" ] || fail "no data folder in XDG_DATA_HOME"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || { cat "$work/app.log"; fail "the app exited with $status on SIGTERM"; }

step "the share service, with its packaged settings, on loopback"
TRILLORA_SERVER_OPTS=""
source "$root/etc/default/trillora-server"
read -r -a options <<<"$TRILLORA_SERVER_OPTS"
# Later options win: a free port and a database of this check's own.
coproc server { exec "$root/usr/sbin/trillora-server" serve "${options[@]}" \
  --listen 127.0.0.1:0 --db "sqlite:$work/share.db" --access-log off 2>"$work/server.log"; }
server_pid=$server_PID
read -r -t 10 line <&"${server[0]}" || { cat "$work/server.log"; fail "the service did not start"; }
port="${line##*:}"
[[ "$port" =~ ^[0-9]+$ ]] || fail "the service said: $line"
base="http://127.0.0.1:$port"
[ "$(curl -fsS "$base/healthz")" = ok ] || fail "/healthz is not ok"

encode() {  # every byte but ASCII letters and digits as %XX
  local text="$1" out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    if [[ "$c" =~ [A-Za-z0-9] ]]; then out+="$c"; else out+="$(printf '%%%02X' "'$c")"; fi
  done
  printf '%s' "$out"
}
name="Warm ups"
scales='[{"name":"Fifth up","hash":"0123456789abcdef0123456789abcdef","pattern":[0,2,4,5,7,5,4,2,0]}]'
signed="CollectionName=$(encode "$name")&Scales=$(encode "$scales")&Routines="
hash="$(printf '%s' "$signed" | md5sum | cut -d' ' -f1)"
answer="$(curl -fsS --data-binary "$signed&Hash=$hash&Gash=package-check" "$base/addroutine.php")"
[[ "$answer" =~ ^Success:\ ([A-Z0-9]+)$ ]] || fail "the upload was answered: $answer"
code="${BASH_REMATCH[1]}"
collection="$(curl -fsS "$base/extractroutine.php?Token=$code")"
[[ "$collection" == "Success: ***$name******$scales******"* ]] || fail "the download was answered: $collection"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" = 0 ] || { cat "$work/server.log"; fail "the service exited with $status on SIGTERM"; }

echo "package check passed: $(basename "$app_deb") $(du -k "$app_deb" | cut -f1) KiB," \
  "$(basename "$server_deb") $(du -k "$server_deb" | cut -f1) KiB"
