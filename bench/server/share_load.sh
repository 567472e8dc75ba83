#!/usr/bin/env bash
# Load figures for the share service, on loopback only:
#   1. downloads of one stored collection per second on SQLite, side by side
#      with nginx serving the same answer as a static file (same wrk
#      settings), the service with its default threads and nginx with as
#      many workers, both pinned to the same cores (2 unless LOAD_CORES says);
#   2. uploads per second on SQLite;
#   3. downloads through nginx proxying to the service as the README's site
#      file does (upstream keep-alive), and the sockets left in TIME_WAIT;
#   4. downloads and uploads on PostgreSQL with fsync on (pg_virtualenv turns
#      it off unless told), in a throw-away cluster.
# wrk runs on other cores when the machine has them. Not run by CI. Installs
# wrk and nginx with apt-get when they are missing.
#
#   bench/server/share_load.sh [path/to/trillora-server] [seconds]
#
# SERVICE_ARGS adds options to the service (say "--threads 8"), WRK_THREADS
# and WRK_CONNECTIONS shape the load, LOAD_CORES picks the service's cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
server="${1:-$root/build/server/trillora-server}"
seconds="${2:-10}"
threads="${WRK_THREADS:-4}"
connections="${WRK_CONNECTIONS:-32}"
cores="${LOAD_CORES:-0,1}"
core_count="$(echo "$cores" | tr ',' '\n' | wc -l)"
# wrk on the cores after the service's, when there are any.
if [ "$(nproc --all)" -gt $((core_count + threads)) ]; then
  wrk_cores="$core_count-$((core_count + threads - 1))"
else
  wrk_cores="$cores"
fi

source "$(dirname "$0")/ports.sh"

run_wrk() {  # work label url [extra] -> prints "label rate p99", leaves work/label.rate
  local work="$1" label="$2" url="$3"; shift 3
  taskset -c "$wrk_cores" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@" "$url" > "$work/$label.txt"
  local rate p99
  rate="$(sed -n 's/^Requests\/sec: *//p' "$work/$label.txt")"
  p99="$(awk '$1 == "99%" {print $2}' "$work/$label.txt")"
  printf '%-26s %12s req/s   p99 %s\n' "$label" "$rate" "$p99"
  echo "$rate" > "$work/$label.rate"
}

stored_count() {  # db -> collections
  "$server" stats --db "$1" | sed -n 's/^collections //p'
}

# Downloads and uploads against a running service: work port db label [nginx-rate]
measure_service() {
  local work="$1" port="$2" db="$3" store="$4" nginx_rate="${5:-}"
  local code
  code="$(curl -s -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @"$work/body" \
    "http://127.0.0.1:$port/addroutine.php" | sed -n 's/^Success: //p')"
  [ -n "$code" ] || { echo "the upload on $store failed"; exit 1; }
  curl -s "http://127.0.0.1:$port/extractroutine.php?Token=$code" > "$work/answer.txt"
  chmod 644 "$work/answer.txt"
  echo "$code" > "$work/code"
  run_wrk "$work" "$store downloads" "http://127.0.0.1:$port/extractroutine.php?Token=$code"
  if [ -n "$nginx_rate" ]; then
    awk -v a="$(cat "$work/$store downloads.rate")" -v b="$nginx_rate" \
      'BEGIN { printf "ratio %s/nginx: %.2f\n", "'"$store"'", a / b }'
  fi
  local before after
  before="$(stored_count "$db")"
  run_wrk "$work" "$store uploads" "http://127.0.0.1:$port/addroutine.php" -s "$work/upload.lua"
  after="$(stored_count "$db")"
  echo "$store uploads stored: $((after - before)) in ${seconds}s = $(((after - before) / seconds))/s"
}

start_service() {  # work db -> pid in $service_pid, port in $service_port
  taskset -c "$cores" "$server" --listen 127.0.0.1:0 --db "$2" --wait-seconds 0 --daily-limit 0 \
    --trusted-proxy 127.0.0.1 \
    --upload-burst 100000000 --upload-per-minute 100000000 --address-daily-uploads 0 --address-daily-mb 0 \
    --connections-per-address 100000 \
    --download-burst 100000000 --download-per-minute 100000000 \
    --access-log "$1/access.log" ${SERVICE_ARGS:-} > "$1/server.out" &
  service_pid=$!
  service_port="$(wait_port "$1/server.out")"
}

if [ "${TRILLORA_LOAD_PART:-}" = "postgresql" ]; then
  # Re-entered inside pg_virtualenv: the service on PostgreSQL.
  work="$TRILLORA_LOAD_WORK"
  echo "postgresql: fsync $(psql -Atc 'SHOW fsync'), synchronous_commit $(psql -Atc 'SHOW synchronous_commit')"
  start_service "$work" "postgresql://"
  measure_service "$work" "$service_port" "postgresql://" postgresql "${TRILLORA_NGINX_RATE:-}"
  kill "$service_pid"; wait "$service_pid" || true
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

echo "service and nginx on cores $cores, wrk on $wrk_cores: $threads threads, $connections connections, ${seconds}s each"

# The service on SQLite, logging as in production, limits out of the way.
start_service "$work" "sqlite:$work/share.db"
pids+=("$service_pid")
sqlite_port="$service_port"
# Beside the event threads: main, signals, deletions, the log's flusher and
# the 8 database threads (--db-connections).
echo "event threads: $(($(ls "/proc/$service_pid/task" | wc -l) - 12)) (default: one per core it may use)"

# nginx serving the same bytes, with its access log on as well. The answer
# file is written by the first measurement; serve it from a copy made now.
code="$(curl -s -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @"$work/body" \
  "http://127.0.0.1:$sqlite_port/addroutine.php" | sed -n 's/^Success: //p')"
curl -s "http://127.0.0.1:$sqlite_port/extractroutine.php?Token=$code" > "$work/static.txt"
chmod 644 "$work/static.txt"
echo "download answer: $(wc -c < "$work/static.txt") bytes"
nginx_port="$(free_port_after "$sqlite_port")"
proxy_port="$(free_port_after "$nginx_port")"
# One server block serves the static copy; the other proxies to the service
# as the README's site file does (upstream connections kept alive).
cat > "$work/nginx.conf" <<NGINX
daemon off;
worker_processes $core_count;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log $work/nginx-access.log;
  upstream trillora {
    server 127.0.0.1:$sqlite_port;
    keepalive 64;
  }
  server {
    listen 127.0.0.1:$nginx_port;
    location = /extractroutine.php {
      default_type "text/plain; charset=utf-8";
      alias $work/static.txt;
    }
  }
  server {
    listen 127.0.0.1:$proxy_port;
    location / {
      proxy_pass http://trillora;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$host;
      proxy_set_header X-Real-IP \$remote_addr;
    }
  }
}
NGINX
taskset -c "$cores" "$nginx_bin" -c "$work/nginx.conf" -p "$work" &
pids+=($!)
sleep 0.5
cmp -s <(curl -s "http://127.0.0.1:$nginx_port/extractroutine.php?Token=$code") "$work/static.txt" ||
  { echo "nginx does not serve the same answer"; cat "$work/nginx-error.log"; exit 1; }

run_wrk "$work" "nginx static file" "http://127.0.0.1:$nginx_port/extractroutine.php?Token=$code"
nginx_rate="$(cat "$work/nginx static file.rate")"
measure_service "$work" "$sqlite_port" "sqlite:$work/share.db" sqlite "$nginx_rate"
time_wait_before="$(ss -Htan state time-wait | wc -l)"
run_wrk "$work" "sqlite via nginx" "http://127.0.0.1:$proxy_port/extractroutine.php?Token=$(cat "$work/code")"
echo "sockets in TIME_WAIT: $time_wait_before before, $(ss -Htan state time-wait | wc -l) after"
kill "$service_pid"; wait "$service_pid" 2>/dev/null || true

if command -v pg_virtualenv >/dev/null; then
  mkdir -p "$work/pg"
  cp "$work/body" "$work/upload.lua" "$work/pg/"
  sed -i "s|$work/body|$work/pg/body|" "$work/pg/upload.lua"
  chmod -R a+rwX "$work/pg"
  TRILLORA_LOAD_PART=postgresql TRILLORA_LOAD_WORK="$work/pg" TRILLORA_NGINX_RATE="$nginx_rate" \
    WRK_THREADS="$threads" WRK_CONNECTIONS="$connections" LOAD_CORES="$cores" SERVICE_ARGS="${SERVICE_ARGS:-}" \
    pg_virtualenv -o fsync=on "$0" "$server" "$seconds" 2>&1 | grep -v '^Dropping\|^Creating'
else
  echo "postgresql: skipped (pg_virtualenv not installed)"
fi
