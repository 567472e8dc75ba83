#!/usr/bin/env bash
# Load figures for the share service, on loopback:
#   1. downloads of one stored collection per second, side by side with nginx
#      serving the same answer as a static file (same wrk settings);
#   2. uploads per second on SQLite and on PostgreSQL.
# Not run by CI. Installs wrk and nginx with apt-get when they are missing.
#
#   bench/server/share_load.sh [path/to/trillora-server] [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
server="${1:-$root/build/server/trillora-server}"
seconds="${2:-10}"
threads="${WRK_THREADS:-4}"
connections="${WRK_CONNECTIONS:-32}"

if [ "${TRILLORA_LOAD_PART:-}" = "uploads" ]; then
  # Re-entered inside pg_virtualenv: only the upload figure, on PostgreSQL.
  work="$(mktemp -d)"
  "$server" --listen 127.0.0.1:0 --db "postgresql://" --wait-seconds 0 --daily-limit 0 \
    --upload-burst 100000000 --upload-per-minute 100000000 --access-log "$work/access.log" > "$work/out" &
  pid=$!
  for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.05; done
  port="$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/out")"
  wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$TRILLORA_UPLOAD_LUA" \
    "http://127.0.0.1:$port/addroutine.php" > "$work/wrk.txt"
  kill "$pid"; wait "$pid" || true
  stored="$("$server" stats --db "postgresql://" | sed -n 's/^collections //p')"
  echo "postgresql uploads stored: $stored in ${seconds}s = $((stored / seconds))/s"
  grep -E 'Requests/sec|99%' "$work/wrk.txt" | sed 's/^/  postgresql /'
  rm -rf "$work"
  exit 0
fi

need=()
command -v wrk >/dev/null || need+=(wrk)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing ${need[*]}"
  apt-get install -y "${need[@]}" >/dev/null
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$server" ] || { echo "no server binary at $server (build first)"; exit 1; }

work="$(mktemp -d)"
chmod 755 "$work"  # nginx workers run as an unprivileged user
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

wait_port() {  # file -> port
  for _ in $(seq 100); do grep -q listening "$1" 2>/dev/null && break; sleep 0.05; done
  sed -n 's/.*:\([0-9]*\)$/\1/p' "$1"
}

# A collection of typical size: 10 scales and 5 routines.
scales='['
for i in $(seq 10); do
  [ "$i" -gt 1 ] && scales+=','
  scales+="{\"name\":\"scale $i\",\"hash\":\"$(printf 's%s' "$i" | md5sum | cut -c1-32)\",\"pattern\":[0,2,4,5,7,9,11,12,11,9,7,5,4,2,0]}"
done
scales+=']'
routines='['
for i in $(seq 5); do
  [ "$i" -gt 1 ] && routines+=','
  h="$(printf 's%s' "$i" | md5sum | cut -c1-32)"
  routines+="{\"name\":\"routine $i\",\"hash\":\"$(printf 'r%s' "$i" | md5sum | cut -c1-32)\",\"scales\":[\"$h\",\"$h\",\"$h\"],\"tempos\":[160,200,220],\"startnotes\":[25,25,34],\"sounds\":[\"lip_bubbles\",\"lah\",\"mm\"]}"
done
routines+=']'
encode() {  # the app's percentEncode, for texts without line feeds
  local text="$1" out="" i c
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    case "$c" in
      [a-zA-Z0-9]) out+="$c" ;;
      ' ') out+='%20' ;;
      *) out+="$(printf '%%%02X' "'$c")" ;;
    esac
  done
  printf '%s' "$out"
}
signed="CollectionName=$(encode 'Load Test')&Scales=$(encode "$scales")&Routines=$(encode "$routines")"
body="$signed&Hash=$(printf '%s' "$signed" | md5sum | cut -c1-32)&Gash=load-device"
printf '%s' "$body" > "$work/body"
cat > "$work/upload.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
local f = io.open("$work/body", "rb")
wrk.body = f:read("*a")
f:close()
LUA

# The service on SQLite, logging as in production, limits out of the way.
"$server" --listen 127.0.0.1:0 --db "sqlite:$work/share.db" --wait-seconds 0 --daily-limit 0 \
  --upload-burst 100000000 --upload-per-minute 100000000 \
  --download-burst 100000000 --download-per-minute 100000000 \
  --access-log "$work/access.log" > "$work/server.out" &
pids+=($!)
port="$(wait_port "$work/server.out")"
code="$(curl -s -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @"$work/body" \
  "http://127.0.0.1:$port/addroutine.php" | sed -n 's/^Success: //p')"
[ -n "$code" ] || { echo "the upload failed"; exit 1; }
curl -s "http://127.0.0.1:$port/extractroutine.php?Token=$code" > "$work/answer.txt"
chmod 644 "$work/answer.txt"
echo "download answer: $(wc -c < "$work/answer.txt") bytes"

# nginx serving the same bytes, with its access log on as well.
nginx_port=$((port + 1))
while (echo > "/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; do nginx_port=$((nginx_port + 1)); done
cat > "$work/nginx.conf" <<NGINX
daemon off;
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log $work/nginx-access.log;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /extractroutine.php {
      default_type "text/plain; charset=utf-8";
      alias $work/answer.txt;
    }
  }
}
NGINX
"$nginx_bin" -c "$work/nginx.conf" -p "$work" &
pids+=($!)
sleep 0.5
cmp -s <(curl -s "http://127.0.0.1:$nginx_port/extractroutine.php?Token=$code") "$work/answer.txt" ||
  { echo "nginx does not serve the same answer"; cat "$work/nginx-error.log"; curl -si "http://127.0.0.1:$nginx_port/extractroutine.php" | head -5; exit 1; }

run_wrk() {  # label url [extra]
  local label="$1" url="$2"; shift 2
  wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@" "$url" > "$work/$label.txt"
  local rate p99
  rate="$(sed -n 's/^Requests\/sec: *//p' "$work/$label.txt")"
  p99="$(awk '$1 == "99%" {print $2}' "$work/$label.txt")"
  printf '%-22s %12s req/s   p99 %s\n' "$label" "$rate" "$p99"
  echo "$rate" > "$work/$label.rate"
}

echo "wrk: $threads threads, $connections connections, ${seconds}s each, $(nproc) cores"
run_wrk "trillora downloads" "http://127.0.0.1:$port/extractroutine.php?Token=$code"
run_wrk "nginx static file" "http://127.0.0.1:$nginx_port/extractroutine.php?Token=$code"
awk -v a="$(cat "$work/trillora downloads.rate")" -v b="$(cat "$work/nginx static file.rate")" \
  'BEGIN { printf "ratio trillora/nginx: %.2f (at least 0.50 wanted)\n", a / b }'

before="$("$server" stats --db "sqlite:$work/share.db" | sed -n 's/^collections //p')"
run_wrk "sqlite uploads" "http://127.0.0.1:$port/addroutine.php" -s "$work/upload.lua"
after="$("$server" stats --db "sqlite:$work/share.db" | sed -n 's/^collections //p')"
echo "sqlite uploads stored: $((after - before)) in ${seconds}s = $(((after - before) / seconds))/s"

if command -v pg_virtualenv >/dev/null; then
  TRILLORA_LOAD_PART=uploads TRILLORA_UPLOAD_LUA="$work/upload.lua" WRK_THREADS="$threads" \
    WRK_CONNECTIONS="$connections" pg_virtualenv "$0" "$server" "$seconds" 2>&1 | grep -v '^Dropping'
else
  echo "postgresql uploads: skipped (pg_virtualenv not installed)"
fi
