#!/usr/bin/env bash
# Figures of emblem-server on loopback, with wrk, in one run: each route on each store beside
# nginx's `return 200` on the same cores, as ratios (the floor an HTTP server can reach here).
# Routes: one hot counter's increments, increments over 2,000 counters, GET of a counter,
# board writes (add-pipe) and reads (pipe-get), statistic updates; stores: SQLite with
# `synchronous` full (the default) and normal, and PostgreSQL. Then 8 I/O threads against 4,
# two servers on one PostgreSQL against one, memory at rest and under load, the disk's flush
# time, and the time from a kill -9 to serving again.
#
#   bash bench/server/run.sh [SECONDS] [ROUNDS]   (after a build in build/; default 10 s, 1 round)
#
# With ROUNDS above 1 each figure is the median of its rounds. The server (and nginx) get 4
# cores (taskset 0-3) and wrk others when the machine has 8 or more; the load of the machine
# at the start and at the end is printed, as the cores may be shared. A throwaway PostgreSQL
# cluster is started as the tests start one (tools/test-services/).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
rounds=${2:-1}
here=bench/server
server=build/emblem-server
[ -x "$server" ] || { echo "build first: cmake --build build" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk" >&2; exit 1; }
nginx_binary=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_binary" ] || { echo "nginx is missing: apt-get install nginx" >&2; exit 1; }
work=$(mktemp -d /tmp/emblem-bench.XXXXXX)
cleanup=()
run_cleanup() {
  local i
  for ((i = ${#cleanup[@]} - 1; i >= 0; i--)); do eval "${cleanup[i]}" || true; done
  rm -rf "$work"
}
trap run_cleanup EXIT
unset EMBLEM_TEST_POSTGRES_URL
# shellcheck source=/dev/null
source tools/test-services/postgresql.sh >/dev/null
pg_url=$EMBLEM_TEST_POSTGRES_URL

server_cpus=""; wrk_cpus=""
if [ "$(nproc)" -ge 8 ]; then server_cpus="taskset -c 0-3"; wrk_cpus="taskset -c 4-$(( $(nproc) - 1 ))"; fi
export EMBLEM_ADMIN_KEY=bench-admin-key-0123456789
settings() {  # settings THREADS SYNCHRONOUS_FULL > file
  cat <<JSON
{"threads": $1, "sqlite": {"synchronous": "$2"},
 "address_limits": {"increments": {"per_second": 0}, "logins": {"per_second": 0}},
 "statistic_rate_limit": {"updates": 1000000, "window_seconds": 1}}
JSON
}

pids=()
start_server() {  # start_server NAME STORE [THREADS] [SYNCHRONOUS]: sets $port
  local name=$1 store=$2
  settings "${3:-4}" "${4:-full}" > "$work/$name.json"
  rm -f "$work/$name.port"
  $server_cpus "$server" --listen 127.0.0.1:0 --store "$store" --config "$work/$name.json" \
    --port-file "$work/$name.port" >>"$work/$name.log" 2>&1 &
  echo $! > "$work/$name.pid"
  disown
  cleanup+=("kill -9 $(cat "$work/$name.pid") 2>/dev/null")
  for _ in $(seq 500); do [ -s "$work/$name.port" ] && break; sleep 0.01; done
  [ -s "$work/$name.port" ] || { echo "emblem-server did not start:" >&2; cat "$work/$name.log" >&2; exit 1; }
  port=$(cat "$work/$name.port")
}
stop_server() { kill -TERM "$(cat "$work/$1.pid")" 2>/dev/null || true; while kill -0 "$(cat "$work/$1.pid")" 2>/dev/null; do sleep 0.05; done; }
rss() { awk '/VmRSS/ {print int($2 / 1024) " MiB"}' "/proc/$(cat "$work/$1.pid")/status"; }
hwm() { awk '/VmHWM/ {print int($2 / 1024) " MiB"}' "/proc/$(cat "$work/$1.pid")/status"; }
admin() { curl -sf -H "Authorization: Bearer $EMBLEM_ADMIN_KEY" "$@"; }
seed() {  # seed PORT COUNT
  local paths
  paths=$(seq -s, -f '"Bench/c%.0f"' 0 $(( $2 - 1 )))
  admin -X POST "http://127.0.0.1:$1/v1/admin/counters/seed" -d "{\"paths\": [$paths]}" >/dev/null
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# measure URL LUA [ENV...]: runs wrk ROUNDS times; sets $rps (median), $p50 and $p99 (of the
# median round) and $bad (non-2xx answers of all rounds)
measure() {
  local url=$1 lua=$2; shift 2
  local r results=()
  bad=0
  for ((r = 0; r < rounds; r++)); do
    env "$@" $wrk_cpus wrk -t4 -c64 -d"${seconds}s" --latency ${lua:+-s "$here/$lua"} "$url" > "$work/wrk.$r"
    results+=("$(awk '/Requests\/sec/ {rps = $2} /^ +50%/ {p50 = $2} /^ +99%/ {p99 = $2}
                     END {print rps, p50, p99}' "$work/wrk.$r")")
    bad=$(( bad + $(awk '/Non-2xx/ {n = $NF} END {print n + 0}' "$work/wrk.$r") ))
  done
  rps=$(printf '%s\n' "${results[@]}" | awk '{print $1}' | median)
  read -r _ p50 p99 < <(printf '%s\n' "${results[@]}" | awk -v m="$rps" '$1 == m {print; exit}')
}
floor=1; health=""
line() {  # line LABEL: prints the last measure beside the floor (and the server's own /healthz)
  awk -v label="$1" -v rps="$rps" -v floor="$floor" -v health="$health" -v p50="$p50" -v p99="$p99" -v bad="$bad" \
    'BEGIN {printf "%-48s %9.0f /s  %5.2f of nginx%s   p50 %8s   p99 %8s%s\n", label, rps, rps / floor,
            health ? sprintf("  %5.2f of /healthz", rps / health) : "", p50, p99, bad ? "   non-2xx " bad : ""}'
}

echo "emblem-server on $(nproc) cores (server and nginx: ${server_cpus:-all cores}), ${seconds} s per run," \
     "$rounds round(s), 64 connections"
echo "machine load at the start (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
# The disk's flush time where the SQLite stores live: what a commit with synchronous full waits for.
python3 - "$work" <<'PY'
import os, sys, time
path = os.path.join(sys.argv[1], "flush-probe")
fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
times = []
for i in range(200):
    os.pwrite(fd, b"x" * 4096, (i % 16) * 4096)
    began = time.perf_counter()
    os.fsync(fd)
    times.append(time.perf_counter() - began)
os.close(fd)
times.sort()
print("disk flush (fsync of 4 KiB) in %s: median %.3f ms, p90 %.3f ms" % (sys.argv[1], times[100] * 1e3, times[180] * 1e3))
PY

# The floor: nginx's `return 200` on the same cores, the same wrk.
nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -e "s#WORK#$work#g" -e "s#PORT#$nginx_port#g" "$here/nginx.conf" > "$work/nginx.conf"
$server_cpus "$nginx_binary" -c "$work/nginx.conf" -p "$work" >"$work/nginx.log" 2>&1 &
nginx_pid=$!; disown; cleanup+=("kill $nginx_pid 2>/dev/null")
for _ in $(seq 500); do curl -sf "http://127.0.0.1:$nginx_port/" >/dev/null 2>&1 && break; sleep 0.01; done
measure "http://127.0.0.1:$nginx_port/" ""
floor=$rps
line "nginx: return 200"

for store in sqlite-full sqlite-normal postgresql; do
  case $store in
    sqlite-full) address="sqlite:$work/full.sqlite"; synchronous=full ;;
    sqlite-normal) address="sqlite:$work/normal.sqlite"; synchronous=normal ;;
    postgresql) psql -q "$pg_url" -c "CREATE DATABASE bench" >/dev/null; address="${pg_url%/*}/bench"; synchronous=full ;;
  esac
  start_server "$store" "$address" 4 "$synchronous"
  seed "$port" 2000
  echo "$store: memory at rest $(rss "$store")"
  url="http://127.0.0.1:$port"
  health=""; measure "$url/healthz" ""; line "$store: GET /healthz"; health=$rps
  measure "$url" increment.lua COUNTERS=1; line "$store: hot counter increment"
  measure "$url" increment.lua COUNTERS=2000; line "$store: increments over 2,000 counters"
  measure "$url" get.lua COUNTERS=1; line "$store: GET counter"
  board=$(admin -X POST "$url/v1/admin/boards")
  public=$(echo "$board" | sed 's/.*"public":"\([^"]*\)".*/\1/'); private=$(echo "$board" | sed 's/.*"private":"\([^"]*\)".*/\1/')
  measure "$url" board.lua MODE=add PRIVATE="$private"; line "$store: board add-pipe"
  measure "$url" board.lua MODE=get PUBLIC="$public"; line "$store: board pipe-get"
  # 64 players, the per-player limit lifted for this run.
  : > "$work/tickets"
  for i in $(seq 64); do
    curl -sf -X POST "$url/v1/login" -d "{\"title_id\": \"bench\", \"custom_id\": \"device$i\", \"create_account\": true}" |
      sed 's/.*"session_ticket":"\([^"]*\)".*/\1/' >> "$work/tickets"
    echo >> "$work/tickets"
  done
  measure "$url" statistics.lua TICKETS_FILE="$work/tickets"; line "$store: statistic updates (64 players)"
  [ "$store" = sqlite-full ] && echo "$store: write-ahead log after the runs: $(( $(stat -c %s "$work/full.sqlite-wal" 2>/dev/null || echo 0) >> 20 )) MiB"
  echo "$store: memory under load (peak) $(hwm "$store")"
  stop_server "$store"
done

health=""
# 8 I/O threads against 4, on the same 4 cores (SQLite, synchronous normal).
start_server threads8 "sqlite:$work/threads8.sqlite" 8 normal
seed "$port" 1
measure "http://127.0.0.1:$port" increment.lua COUNTERS=1; line "sqlite-normal, 8 I/O threads: hot counter increment"
stop_server threads8

# Two servers on one PostgreSQL database (4 cores each when the machine has 12 or more, else
# the same 4), 32 connections each, against one server with 64; then the counter must equal
# the sum of both runs' 2xx answers.
psql -q "$pg_url" -c "CREATE DATABASE bench2" >/dev/null
start_server pg1 "${pg_url%/*}/bench2"; first=$port
seed "$first" 1
measure "http://127.0.0.1:$first" increment.lua COUNTERS=1; one=$rps
line "postgresql: one server, one hot counter"
pg2_cpus=$server_cpus
if [ "$(nproc)" -ge 12 ]; then pg2_cpus="taskset -c 4-7"; wrk_cpus="taskset -c 8-$(( $(nproc) - 1 ))"; fi
saved_cpus=$server_cpus; server_cpus=$pg2_cpus
start_server pg2 "${pg_url%/*}/bench2"; second=$port
server_cpus=$saved_cpus
before=$(curl -sf "http://127.0.0.1:$first/v1/counters/Bench/c0" | sed 's/[^0-9]//g')
env COUNTERS=1 $wrk_cpus wrk -t2 -c32 -d"${seconds}s" --latency -s "$here/increment.lua" "http://127.0.0.1:$first" > "$work/w1" &
w1=$!
env COUNTERS=1 $wrk_cpus wrk -t2 -c32 -d"${seconds}s" --latency -s "$here/increment.lua" "http://127.0.0.1:$second" > "$work/w2"
wait $w1
awk -v one="$one" '/Requests\/sec/ {sum += $2} /^ +99%/ {p = p " " $2} /Non-2xx/ {bad += $NF}
     END {printf "%-48s %9.0f /s  %5.2f of one server   p99 per server%s%s\n", "postgresql: two servers, one hot counter",
          sum, sum / one, p, bad ? "   non-2xx " bad : ""}' "$work/w1" "$work/w2"
answers=$(awk '/requests in/ {n += $1} /Non-2xx/ {n -= $NF} END {print n}' "$work/w1" "$work/w2")
value=$(curl -sf "http://127.0.0.1:$first/v1/counters/Bench/c0" | sed 's/[^0-9]//g')
echo "postgresql: two servers: the counter grew by $(( value - before )), wrk counted $answers 2xx answers" \
     "(wrk does not count answers cut off at its end; the exactness of every answer is tests/server's)"
stop_server pg1; stop_server pg2

# kill -9 under load, then the time until a new server answers /healthz.
start_server crash "sqlite:$work/crash.sqlite"
seed "$port" 1
env COUNTERS=1 $wrk_cpus wrk -t4 -c64 -d3s -s "$here/increment.lua" "http://127.0.0.1:$port" >/dev/null &
sleep 1.5
killed_at=$(date +%s%N)
kill -9 "$(cat "$work/crash.pid")"
$server_cpus "$server" --listen "127.0.0.1:$port" --store "sqlite:$work/crash.sqlite" --config "$work/crash.json" >>"$work/crash.log" 2>&1 &
echo $! > "$work/crash.pid"; disown; cleanup+=("kill -9 $(cat "$work/crash.pid") 2>/dev/null")
until curl -sf "http://127.0.0.1:$port/healthz" >/dev/null 2>&1; do sleep 0.001; done
echo "sqlite: kill -9 under load to serving again: $(( ($(date +%s%N) - killed_at) / 1000000 )) ms"
wait
echo "machine load at the end (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
