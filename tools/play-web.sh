#!/usr/bin/env bash
# Plays the whole web game on this machine: a local emblem-server (SQLite) seeded with every find
# counter of the catalogue, with a board and the game's own house ads, serving the web game
# (build it first with tools/build-web.sh) beside its online services. Open the address it
# prints in a browser; Ctrl-C stops the server.
#
#   tools/play-web.sh [SITE_FOLDER] [PORT]      (default build-web/site, 8760)
#
# The server's store, admin key and board codes live in build-web/play/, so a second run finds
# the same counters and the same board; the site is copied there with its online.json (the
# board's codes, which the page hands to the game) and the house ads' pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
site=${1:-build-web/site}
port=${2:-8760}
build=build

[ -f "$site/index.html" ] || { echo "play-web: no web game in $site (bash tools/build-web.sh)" >&2; exit 2; }
if [ ! -x "$build/emblem-server" ] || [ ! -x "$build/emblem-admin" ] ||
  [ ! -f "$build/share/emblem/catalogue/catalogue.json" ]; then
  echo "play-web: building the server and the catalogue natively in $build"
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target emblem-server emblem-admin emblem_content emblem_house_ads
fi
catalogue=$build/share/emblem/catalogue/catalogue.json

state=build-web/play
name=play-web
mkdir -p "$state"
# The site as built, with what this server adds to it.
rm -rf "$state/site"
cp -a "$site" "$state/site"

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "play-web: port $port is in use (tools/play-web.sh SITE PORT takes another)" >&2
  exit 1
fi
# shellcheck source=tools/local-server.sh
source tools/local-server.sh
trap 'exit 0' INT TERM
local_server_start
# The page hands these to the game (the browser needs both codes to read and write the board).
printf '{"board_public_code": "%s", "board_private_code": "%s"}\n' "$public" "$private" > "$state/site/online.json"

echo "play-web: the web game is at $base/index.html (log: $state/server.log); Ctrl-C stops it"
wait "$server_pid"
