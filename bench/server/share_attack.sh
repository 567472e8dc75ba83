#!/usr/bin/env bash
# The share service under the attacks it is hardened against, on loopback,
# each figure beside the same figure without the attack:
#   parse    a 990 KB list of 330 000 empty objects, raw and percent-encoded;
#   log      downloads with the access log on and off, beside nginx serving
#            the same bytes with its log on and off (one run);
#   uploads  downloads alone and while 16 connections upload (limits off);
#   refused  PostgreSQL: other addresses' downloads alone and while 60
#            connections from one address send uploads its bucket refuses;
#   hang     PostgreSQL stopped by SIGSTOP: cached downloads, /terms and
#            /healthz meanwhile, and whether 60 requests that need it are
#            all answered;
#   bodies   RSS while 16 addresses x 64 connections hold all but the last
#            byte of a 1 MB body, and 12 s after they go;
#   full     --max-connections 2000 filled by 40 addresses x 64 idle
#            connections: what another address gets.
# Not run by CI. Installs wrk and nginx with apt-get when they are missing.
#
#   bench/server/share_attack.sh [path/to/trillora-server] [seconds] [parts...]
#
# LOAD_CORES picks the service's cores (0,1); wrk runs on the next ones.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
server="${1:-$root/build/server/trillora-server}"
seconds="${2:-5}"
shift 2 2>/dev/null || shift $#
parts="${*:-parse log uploads refused hang bodies full}"
cores="${LOAD_CORES:-0,1}"
core_count="$(echo "$cores" | tr ',' '\n' | wc -l)"
wrk_cores="$core_count-$((core_count + 3))"
[ "$(nproc --all)" -gt $((core_count + 4)) ] || wrk_cores="$cores"
limits_off=(--wait-seconds 0 --daily-limit 0 --upload-burst 100000000 --upload-per-minute 100000000
  --address-daily-uploads 0 --address-daily-mb 0 --download-burst 100000000 --download-per-minute 100000000
  --connections-per-address 100000)

need=()
command -v wrk >/dev/null || need+=(wrk)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx)
[ ${#need[@]} -eq 0 ] || apt-get install -y "${need[@]}" >/dev/null
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$server" ] || { echo "no server binary at $server (build first)"; exit 1; }

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/ports.sh"

# start_service name db [options...] -> $pid, $port
start_service() {
  local name="$1" db="$2"
  shift 2
  taskset -c "$cores" "$server" --listen 127.0.0.1:0 --db "$db" --trusted-proxy 127.0.0.1 "$@" \
    > "$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  pids+=("$pid")
  port="$(wait_port "$work/$name.out")"
}

stop_service() { kill "$1"; wait "$1" 2>/dev/null || true; }

# rate label url [wrk options] -> "label rate p99"; the rate in $rate
rate() {
  local label="$1" url="$2"
  shift 2
  taskset -c "$wrk_cores" wrk -t2 -c32 -d"${seconds}s" --latency "$@" "$url" > "$work/wrk.txt"
  rate="$(sed -n 's/^Requests\/sec: *//p' "$work/wrk.txt")"
  requests="$(awk '/requests in/ {print $1}' "$work/wrk.txt")"
  printf '  %-44s %12s req/s   p99 %s\n' "$label" "$rate" "$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A typical collection (10 scales, 5 routines), encoded as the app does.
python3 - "$work" <<'PY'
import hashlib, json, sys, urllib.parse
work = sys.argv[1]
def enc(text):
    return "".join(c if c.isalnum() and c.isascii() else "%20" if c == " " else "%%%02X" % ord(c) for c in text)
h = lambda s: hashlib.md5(s.encode()).hexdigest()
scales = [{"name": "scale %d" % i, "hash": h("s%d" % i), "pattern": [0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 0]} for i in range(10)]
routines = [{"name": "routine %d" % i, "hash": h("r%d" % i), "scales": [h("s1")] * 3, "tempos": [160, 200, 220],
             "startnotes": [25, 25, 34], "sounds": ["lip_bubbles", "lah", "mm"]} for i in range(5)]
def body(name, s, r, device):
    signed = "CollectionName=%s&Scales=%s&Routines=%s" % (enc(name), enc(s), enc(r))
    return signed + "&Hash=" + hashlib.md5(signed.encode()).hexdigest() + "&Gash=" + device
open(work + "/body", "w").write(body("Load Test", json.dumps(scales), json.dumps(routines), "load-device"))
empties = "[" + ",".join(["{}"] * 330000) + "]"
raw = "CollectionName=x&Scales=" + empties + "&Routines=&Hash=" + hashlib.md5(("CollectionName=x&Scales=" + empties + "&Routines=").encode()).hexdigest() + "&Gash=d"
open(work + "/empties-raw", "w").write(raw)
open(work + "/empties-encoded", "w").write(body("x", "[" + ",".join(["{}"] * 110000) + "]", "", "d"))
PY
cat > "$work/upload.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
local f = io.open("$work/body", "rb")
wrk.body = f:read("*a")
f:close()
LUA

upload_code() {  # port -> code
  curl -s -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @"$work/body" \
    "http://127.0.0.1:$1/addroutine.php" | sed -n 's/^Success: //p'
}

echo "service on cores $cores, wrk on $wrk_cores, ${seconds}s a measure; load average $(cut -d' ' -f1-3 /proc/loadavg)"

part_parse() {
  echo "parse: 330 000 empty objects"
  start_service parse "sqlite:$work/parse.db" "${limits_off[@]}"
  for kind in raw encoded; do
    local out
    out="$(curl -s -o "$work/answer" -w '%{http_code} %{time_total}' -H 'Content-Type: application/x-www-form-urlencoded' \
      --data-binary @"$work/empties-$kind" "http://127.0.0.1:$port/addroutine.php")"
    printf '  %-8s %8s bytes: status %s in %s s: %s\n' "$kind" "$(wc -c < "$work/empties-$kind")" "${out% *}" "${out#* }" "$(cat "$work/answer")"
  done
  stop_service "$pid"
}

part_log() {
  echo "log: downloads with the access log, beside nginx (one run)"
  start_service logon "sqlite:$work/log.db" "${limits_off[@]}" --access-log "$work/access.log"
  local on_pid="$pid" on_port="$port" code
  code="$(upload_code "$on_port")"
  curl -s "http://127.0.0.1:$on_port/extractroutine.php?Token=$code" > "$work/static.txt"
  chmod 644 "$work/static.txt"
  start_service logoff "sqlite:$work/log.db" "${limits_off[@]}" --access-log off
  local off_pid="$pid" off_port="$port"
  local nginx_port
  nginx_port="$(free_port_after "$off_port")"
  cat > "$work/nginx.conf" <<NGINX
daemon off;
worker_processes $core_count;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  server {
    listen 127.0.0.1:$nginx_port;
    location = /on { default_type "text/plain; charset=utf-8"; alias $work/static.txt; access_log $work/nginx-access.log; }
    location = /off { default_type "text/plain; charset=utf-8"; alias $work/static.txt; access_log off; }
  }
}
NGINX
  taskset -c "$cores" "$nginx_bin" -c "$work/nginx.conf" -p "$work" &
  local nginx_pid=$!
  pids+=("$nginx_pid")
  sleep 0.5
  # Three rounds taking turns, the best of each kept: on a shared machine
  # the others' load comes and goes, and it only ever takes away.
  local s_on=0 s_off=0 n_on=0 n_off=0 logged=0
  best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
  for round in 1 2 3; do
    rate "round $round: service, access log on" "http://127.0.0.1:$on_port/extractroutine.php?Token=$code"
    s_on="$(best "$s_on" "$rate")"; logged=$((logged + requests))
    rate "round $round: service, access log off" "http://127.0.0.1:$off_port/extractroutine.php?Token=$code"
    s_off="$(best "$s_off" "$rate")"
    rate "round $round: nginx static file, access log on" "http://127.0.0.1:$nginx_port/on"
    n_on="$(best "$n_on" "$rate")"
    rate "round $round: nginx static file, access log off" "http://127.0.0.1:$nginx_port/off"
    n_off="$(best "$n_off" "$rate")"
  done
  echo "  best of three: service $s_on with the log, $s_off without; nginx $n_on and $n_off"
  echo "  the log costs the service $(awk -v a="$s_on" -v b="$s_off" 'BEGIN { printf "%.0f", 100 * (1 - a / b) }') %, nginx $(awk -v a="$n_on" -v b="$n_off" 'BEGIN { printf "%.0f", 100 * (1 - a / b) }') %;" \
    "service/nginx with logs $(ratio "$s_on" "$n_on")"
  # wrk counts the requests it saw answered; a few more were under way.
  echo "  lines in the file while it runs: $(wc -l < "$work/access.log"), wrk counted $((logged + 2)) answers"
  kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true
  stop_service "$on_pid"
  echo "  lines after SIGTERM: $(wc -l < "$work/access.log")"
  stop_service "$off_pid"
}

# downloads_beside label port code -- [attacker wrk options] : the download
# rate alone and while the attacker runs
downloads_beside() {
  local label="$1" port="$2" code="$3"
  shift 4
  rate "$label: downloads alone" "http://127.0.0.1:$port/extractroutine.php?Token=$code" -H "X-Real-IP: 198.51.100.2"
  local alone="$rate"
  taskset -c "$wrk_cores" wrk -t2 -d"$((seconds + 2))s" --latency "$@" > "$work/attack.txt" &
  local attacker=$!
  sleep 1
  rate "$label: downloads under attack" "http://127.0.0.1:$port/extractroutine.php?Token=$code" -H "X-Real-IP: 198.51.100.2"
  wait "$attacker"
  echo "  kept $(ratio "$rate" "$alone") of the rate; attacker $(sed -n 's/^Requests\/sec: *//p' "$work/attack.txt") req/s"
}

part_uploads() {
  echo "uploads: 16 connections uploading (limits off) beside downloads"
  start_service uploads "sqlite:$work/uploads.db" "${limits_off[@]}" --access-log off
  local code
  code="$(upload_code "$port")"
  local before after
  before="$("$server" stats --db "sqlite:$work/uploads.db" | sed -n 's/^collections //p')"
  downloads_beside "sqlite" "$port" "$code" -- -c16 -s "$work/upload.lua" "http://127.0.0.1:$port/addroutine.php"
  after="$("$server" stats --db "sqlite:$work/uploads.db" | sed -n 's/^collections //p')"
  echo "  uploads stored meanwhile: $((after - before))"
  stop_service "$pid"
}

# Parts that need PostgreSQL run again inside pg_virtualenv.
pg_parts=""
for p in $parts; do case "$p" in refused|hang) pg_parts+=" $p" ;; esac; done

part_refused() {
  echo "refused: 60 connections of uploads its bucket refuses, from one address (PostgreSQL)"
  start_service refused "postgresql://" --download-burst 100000000 --download-per-minute 100000000 --access-log off
  local code
  code="$(upload_code "$port")"
  downloads_beside "postgresql" "$port" "$code" -- -c60 -s "$work/upload.lua" -H "X-Real-IP: 198.51.100.1" \
    "http://127.0.0.1:$port/addroutine.php"
  stop_service "$pid"
}

part_hang() {
  echo "hang: PostgreSQL stopped by SIGSTOP, 60 requests that need it"
  start_service hang "postgresql://" "${limits_off[@]}" --access-log off
  local code
  code="$(upload_code "$port")"
  curl -s "http://127.0.0.1:$port/extractroutine.php?Token=$code" > /dev/null  # cached now
  # This cluster's postmaster and every process it started, nobody else's.
  local cluster
  cluster="$(head -1 "$(psql -Atc 'SHOW data_directory')/postmaster.pid")"
  local stopped=("$cluster" $(pgrep -P "$cluster"))
  kill -STOP "${stopped[@]}"
  for i in $(seq 60); do
    curl -s -m 30 -o "$work/hang-$i.body" -w '%{http_code} %{time_total}\n' \
      "http://127.0.0.1:$port/extractroutine.php?Token=ABCDEFGH$((10 + i))" > "$work/hang-$i.status" &
  done
  sleep 0.5
  rate "cached downloads while it is stopped" "http://127.0.0.1:$port/extractroutine.php?Token=$code"
  echo "  /terms: $(curl -s -o /dev/null -m 5 -w '%{http_code} in %{time_total} s' "http://127.0.0.1:$port/terms")," \
    "/healthz: $(curl -s -o /dev/null -m 30 -w '%{http_code} in %{time_total} s' "http://127.0.0.1:$port/healthz")"
  wait $(jobs -p | grep -v "^$pid$") 2>/dev/null || true
  kill -CONT "${stopped[@]}"
  local answered slowest
  answered="$(cat "$work"/hang-*.status | awk '$1 != "000"' | wc -l)"
  slowest="$(cat "$work"/hang-*.status | sort -k2 -n | tail -1 | cut -d' ' -f2)"
  echo "  answered $answered of 60, the slowest after $slowest s:" \
    "$(for f in "$work"/hang-*.body; do cat "$f"; echo; done | sort | uniq -c | tr -s ' ' | tr '\n' ';')"
  sleep 1
  echo "  after the thaw, /healthz: $(curl -s -m 10 "http://127.0.0.1:$port/healthz")"
  stop_service "$pid"
}

# flood.py mode port ... : the socket floods
cat > "$work/flood.py" <<'PY'
import socket, sys, time
mode, port = sys.argv[1], int(sys.argv[2])
def rss(pid):
    for line in open("/proc/%s/status" % pid):
        if line.startswith("VmRSS"): return int(line.split()[1]) // 1024
if mode == "bodies":
    pid, addresses, per = sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    print("  RSS before: %d MB" % rss(pid))
    held, refused = [], 0
    body = b"a" * (1000000 - 1)
    for a in range(addresses):
        for c in range(per):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(b"POST /addroutine.php HTTP/1.1\r\nHost: x\r\nX-Real-IP: 203.0.113.%d\r\nContent-Length: 1000000\r\n\r\n" % (a + 1))
            s.settimeout(2)
            try: s.sendall(body)
            except OSError: pass
            held.append(s)
    # The service reads what the kernel holds for it at its own pace: the
    # highest RSS over a few seconds.
    peak = 0
    for _ in range(8):
        time.sleep(0.5)
        peak = max(peak, rss(pid))
    for s in held:
        try:
            if s.recv(4096, socket.MSG_PEEK): refused += 1
        except OSError: pass
    print("  RSS with %d connections holding a body: at most %d MB (%d refused at once)" % (len(held), peak, refused))
    for s in held: s.close()
    time.sleep(12)
    print("  RSS 12 s after they went: %d MB" % rss(pid))
elif mode == "full":
    addresses, per, tries = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    held = []
    for a in range(addresses):
        for c in range(per):
            s = socket.socket()
            s.bind(("127.0.0.%d" % (a + 2), 0))
            try:
                s.connect(("127.0.0.1", port)); held.append(s)
            except OSError: pass
    time.sleep(0.5)
    ok = 0
    for i in range(tries):
        s = socket.socket(); s.bind(("127.0.0.200", 0)); s.settimeout(2)
        try:
            s.connect(("127.0.0.1", port))
            s.sendall(b"GET /healthz HTTP/1.0\r\n\r\n")
            if s.recv(4096).startswith(b"HTTP/1.1 "): ok += 1
        except OSError: pass
        s.close()
    still = 0
    for s in held:
        s.setblocking(False)
        try:
            if s.recv(1, socket.MSG_PEEK) == b"": continue
        except BlockingIOError: still += 1
        except OSError: pass
    print("  %d of %d requests from another address answered; %d of %d flood connections still open" % (ok, tries, still, len(held)))
PY

part_bodies() {
  echo "bodies: 16 addresses x 64 connections, each all but the last byte of a 1 MB body"
  start_service bodies "sqlite:$work/bodies.db" "${limits_off[@]}" --access-log off --request-seconds 60
  ulimit -n 65536 2>/dev/null || true
  python3 "$work/flood.py" bodies "$port" "$pid" 16 64
  stop_service "$pid"
}

part_full() {
  echo "full: --max-connections 2000, 40 addresses x 64 idle connections"
  start_service full "sqlite:$work/full.db" --access-log off --max-connections 2000 --idle-seconds 30
  ulimit -n 65536 2>/dev/null || true
  python3 "$work/flood.py" full "$port" 40 64 200
  stop_service "$pid"
}

if [ -n "${TRILLORA_ATTACK_PG:-}" ]; then
  for p in $parts; do "part_$p"; done
  exit 0
fi
for p in $parts; do
  case "$p" in refused|hang) ;; *) "part_$p" ;; esac
done
if [ -n "$pg_parts" ]; then
  if command -v pg_virtualenv >/dev/null; then
    chmod -R a+rwX "$work"
    TRILLORA_ATTACK_PG=1 LOAD_CORES="$cores" pg_virtualenv -o fsync=on "$0" "$server" "$seconds" $pg_parts 2>&1 |
      grep -v '^Dropping\|^Creating'
  else
    echo "refused, hang: skipped (pg_virtualenv not installed)"
  fi
fi
