#!/usr/bin/env bash
# Plays the whole game on this machine: starts a local emblem-server (SQLite) seeded with every
# find counter of the default catalogue, with a board and the game's own house ads, then runs
# the game against it. The server stops when the game ends.
#
#   tools/play.sh [BUILD_FOLDER] [-- GAME OPTIONS...]
#
# Everything the server keeps (its store, its admin key, the board's codes, the game's online
# settings) lives in BUILD_FOLDER/play/ (default build/play/), so a second run finds the same
# counters and the same board. The game's own saved progress stays where the game keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ "${1:-}" = "--" ] && shift

for program in emblem emblem-server emblem-admin; do
  if [ ! -x "$build/$program" ]; then
    echo "play: $build/$program is not built (cmake -S . -B $build -G Ninja && cmake --build $build)" >&2
    exit 2
  fi
done
catalogue=$build/share/emblem/catalogue/catalogue.json
[ -f "$catalogue" ] || { echo "play: the default catalogue $catalogue is not built" >&2; exit 2; }

state=$build/play
name=play

# The game's default address is 127.0.0.1:8750; another free port when that one is taken.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=8750
if ! port_free "$port"; then
  port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
  echo "play: port 8750 is in use; the local server takes $port"
fi
# shellcheck source=tools/local-server.sh
source tools/local-server.sh
local_server_start

(umask 077; cat > "$state/online.json" <<JSON
{
  "backend_url": "$base",
  "counters_url": "$base",
  "board_url": "$base",
  "board_public_code": "$public",
  "board_private_code": "$private",
  "ads_url": "$base"
}
JSON
)

echo "play: local server on $base (log: $state/server.log); starting the game"
status=0
"$build/emblem" --config "$state/online.json" "$@" || status=$?
exit "$status"
