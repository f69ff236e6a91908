#!/usr/bin/env bash
# Figures of emblem-server on loopback, with wrk: increments per second and p50/p99 latency with
# 64 connections for one hot counter and for 2,000 counters spread evenly, on SQLite and on
# PostgreSQL; statistic updates per second; two servers on one PostgreSQL; memory at rest and
# under load; the time from a kill -9 to serving again.
#
#   bash bench/server/run.sh [SECONDS]        (after a build in build/; default 10 s per run)
#
# The server gets 4 cores (taskset 0-3) and wrk others when the machine has 8 or more. A
# throwaway PostgreSQL cluster is started as the tests start one (tools/test-services/).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
here=bench/server
server=build/emblem-server
[ -x "$server" ] || { echo "build first: cmake --build build" >&2; exit 1; }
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
cat > "$work/settings.json" <<'JSON'
{"threads": 4, "address_limits": {"increments": {"per_second": 0}, "logins": {"per_second": 0}},
 "statistic_rate_limit": {"updates": 1000000, "window_seconds": 1}}
JSON

pids=()
start_server() {  # start_server NAME STORE: sets $port
  local name=$1 store=$2
  rm -f "$work/$name.port"
  $server_cpus "$server" --listen 127.0.0.1:0 --store "$store" --config "$work/settings.json" \
    --port-file "$work/$name.port" >>"$work/$name.log" 2>&1 &
  echo $! > "$work/$name.pid"
  disown
  cleanup+=("kill -9 $(cat "$work/$name.pid") 2>/dev/null")
  for _ in $(seq 500); do [ -s "$work/$name.port" ] && break; sleep 0.01; done
  [ -s "$work/$name.port" ] || { echo "emblem-server did not start:" >&2; cat "$work/$name.log" >&2; exit 1; }
  port=$(cat "$work/$name.port")
}
rss() { awk '/VmRSS/ {print int($2 / 1024) " MiB"}' "/proc/$(cat "$work/$1.pid")/status"; }
hwm() { awk '/VmHWM/ {print int($2 / 1024) " MiB"}' "/proc/$(cat "$work/$1.pid")/status"; }
admin() { curl -sf -H "Authorization: Bearer $EMBLEM_ADMIN_KEY" "$@"; }
seed() {  # seed PORT COUNT
  local paths
  paths=$(seq -s, -f '"Bench/c%.0f"' 0 $(( $2 - 1 )))
  admin -X POST "http://127.0.0.1:$1/v1/admin/counters/seed" -d "{\"paths\": [$paths]}" >/dev/null
}
# run_wrk LABEL URL LUA [ENV...]: one line of figures
run_wrk() {
  local label=$1 url=$2 lua=$3; shift 3
  env "$@" $wrk_cpus wrk -t4 -c64 -d"${seconds}s" --latency -s "$here/$lua" "$url" > "$work/wrk.out"
  awk -v label="$label" '
    /Requests\/sec/ {rps = $2}
    /^ +50%/ {p50 = $2} /^ +99%/ {p99 = $2}
    /Non-2xx/ {bad = $NF}
    /requests in/ {total = $1}
    END {printf "%-44s %10.0f /s   p50 %8s   p99 %8s%s\n", label, rps, p50, p99, bad ? "   non-2xx " bad : ""}' "$work/wrk.out"
  awk '/requests in/ {print $1}' "$work/wrk.out" > "$work/last.total"
}

echo "emblem-server on $(nproc) cores (server: ${server_cpus:-all cores}), ${seconds} s per run, 64 connections"
for store in sqlite postgresql; do
  if [ $store = sqlite ]; then store_address="sqlite:$work/bench.sqlite"; else
    psql -q "$pg_url" -c "CREATE DATABASE bench" >/dev/null; store_address="${pg_url%/*}/bench"; fi
  start_server $store "$store_address"
  seed "$port" 2000
  echo "$store: memory at rest $(rss $store)"
  run_wrk "$store: one hot counter" "http://127.0.0.1:$port" increment.lua COUNTERS=1
  run_wrk "$store: 2,000 counters spread evenly" "http://127.0.0.1:$port" increment.lua COUNTERS=2000
  # 64 players: the per-player limit is lifted for this run.
  : > "$work/tickets"
  for i in $(seq 64); do
    curl -sf -X POST "http://127.0.0.1:$port/v1/login" \
      -d "{\"title_id\": \"bench\", \"custom_id\": \"device$i\", \"create_account\": true}" |
      sed 's/.*"session_ticket":"\([^"]*\)".*/\1/' >> "$work/tickets"
    echo >> "$work/tickets"
  done
  run_wrk "$store: statistic updates (64 players)" "http://127.0.0.1:$port" statistics.lua TICKETS_FILE="$work/tickets"
  echo "$store: memory under load (peak) $(hwm $store)"
  kill -TERM "$(cat "$work/$store.pid")"; wait "$(cat "$work/$store.pid")" 2>/dev/null || true
done

# Two servers on one PostgreSQL database, 32 connections each, then the counter must equal
# the sum of both runs' answers.
psql -q "$pg_url" -c "CREATE DATABASE bench2" >/dev/null
start_server pg1 "${pg_url%/*}/bench2"; first=$port
start_server pg2 "${pg_url%/*}/bench2"; second=$port
seed "$first" 1
env COUNTERS=1 $wrk_cpus wrk -t2 -c32 -d"${seconds}s" --latency -s "$here/increment.lua" "http://127.0.0.1:$first" > "$work/w1" &
w1=$!
env COUNTERS=1 $wrk_cpus wrk -t2 -c32 -d"${seconds}s" --latency -s "$here/increment.lua" "http://127.0.0.1:$second" > "$work/w2"
wait $w1
awk '/Requests\/sec/ {sum += $2} /^ +99%/ {p = p " " $2} /requests in/ {n += $1} /Non-2xx/ {bad += $NF}
     END {printf "%-44s %10.0f /s   p99 per server%s   answers %d, non-2xx %d\n", "postgresql: two servers, one hot counter", sum, p, n, bad}' "$work/w1" "$work/w2"
answers=$(awk '/requests in/ {n += $1} /Non-2xx/ {n -= $NF} END {print n}' "$work/w1" "$work/w2")
value=$(curl -sf "http://127.0.0.1:$first/v1/counters/Bench/c0" | sed 's/[^0-9]//g')
echo "postgresql: two servers: counter $value, 2xx answers counted by wrk $answers (wrk does not count answers cut off at its end)"

# kill -9 under load, then the time until a new server answers /healthz.
start_server crash "sqlite:$work/crash.sqlite"
seed "$port" 1
env COUNTERS=1 $wrk_cpus wrk -t4 -c64 -d3s -s "$here/increment.lua" "http://127.0.0.1:$port" >/dev/null &
sleep 1.5
killed_at=$(date +%s%N)
kill -9 "$(cat "$work/crash.pid")"
rm -f "$work/crash.port"
$server_cpus "$server" --listen "127.0.0.1:$port" --store "sqlite:$work/crash.sqlite" --config "$work/settings.json" >>"$work/crash.log" 2>&1 &
echo $! > "$work/crash.pid"; disown; cleanup+=("kill -9 $(cat "$work/crash.pid") 2>/dev/null")
until curl -sf "http://127.0.0.1:$port/healthz" >/dev/null 2>&1; do sleep 0.001; done
echo "sqlite: kill -9 under load to serving again: $(( ($(date +%s%N) - killed_at) / 1000000 )) ms"
wait
