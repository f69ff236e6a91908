#!/usr/bin/env bash
# emblem-server under load and attack (the long run; ctest runs a short one): wrk for a minute
# with 256 connections on the increment and statistics routes, while an attacker holds 10,000
# idle connections, sends requests one byte a second, huge headers and malformed requests; a
# kill -9 halfway and a restart on the same store. Prints the p99 of the well-formed requests
# (target under 50 ms), the server's memory over time, the restart time, and whether every
# acknowledged increment and statistic update is in the store afterwards.
#
#   bash bench/server/attack.sh [SECONDS] [IDLE_CONNECTIONS]     (after a build in build/)
#
# The server gets 4 cores (taskset 0-3) and wrk others when the machine has 8 or more. The
# open-file limit is raised to the hard limit for the idle connections (ulimit -Hn must allow
# them; the server raises its own limit the same way).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
idle=${2:-10000}
server=build/emblem-server
[ -x "$server" ] || { echo "build first: cmake --build build" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing: bash tools/setup-debian.sh" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"
cpus=()
if [ "$(nproc)" -ge 8 ]; then cpus=(--threads 4 --server-cpus 0-3 --load-cpus "4-$(( $(nproc) - 1 ))"); fi
exec python3 tests/server/load_attack.py --server "$server" --seconds "$seconds" --idle "$idle" \
  --connections 256 --slow 64 --load wrk "${cpus[@]}"
