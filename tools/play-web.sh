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
mkdir -p "$state"
chmod 700 "$state"
# The site as built, with what this server adds to it.
rm -rf "$state/site"
cp -a "$site" "$state/site"
mkdir -p "$state/site/house-ads"
cp "$build"/data/ads/*.png "$state/site/house-ads/" 2>/dev/null || true
if [ ! -s "$state/admin.key" ]; then
  (umask 077; head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$state/admin.key")
fi

base=http://127.0.0.1:$port
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "play-web: port $port is in use (tools/play-web.sh SITE PORT takes another)" >&2
  exit 1
fi

server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT
trap 'exit 0' INT TERM

"$build/emblem-server" --listen "127.0.0.1:$port" --store "sqlite:$state/server.sqlite" \
  --admin-key-file "$state/admin.key" --seed-catalogue "$catalogue" --web "$state/site" \
  2> "$state/server.log" &
server_pid=$!
for _ in $(seq 200); do
  curl -sf -o /dev/null "$base/healthz" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if ! curl -sf -o /dev/null "$base/healthz"; then
  echo "play-web: the local server did not start:" >&2
  cat "$state/server.log" >&2
  exit 1
fi

admin() { "$build/emblem-admin" --server "$base" --admin-key-file "$state/admin.key" "$@"; }

# One board for this machine, made once; each entry written once, at 0, as the game only adds
# to a total it has read.
if [ ! -s "$state/board" ]; then
  (umask 077; admin board create > "$state/board")
fi
public=$(sed -n 's/^public: //p' "$state/board")
private=$(sed -n 's/^private: //p' "$state/board")
for entry in Ouverture Temps; do
  if [ -z "$(curl -sf "$base/lb/$public/pipe-get/$entry")" ]; then
    curl -sf -o /dev/null "$base/lb/$private/add-pipe/$entry/0"
  fi
done
# The page hands these to the game (the browser needs both codes to read and write the board).
printf '{"board_public_code": "%s", "board_private_code": "%s"}\n' "$public" "$private" > "$state/site/online.json"

# The house ads point at this run's address: kept when they already do, else made anew.
ads=$(admin ads list)
current=$(printf '%s\n' "$ads" | grep -c "image=$base/house-ads/" || true)
if [ "$current" -ne 3 ] && [ -f "$state/site/house-ads/banner.png" ]; then
  for id in $(printf '%s\n' "$ads" | awk 'NF { print $1 }'); do admin ads remove "$id" > /dev/null || true; done
  admin ads add --unit banner --format banner --image-url "$base/house-ads/banner.png" \
    --click-url https://example.org/emblem > /dev/null
  admin ads add --unit interstitial --format interstitial --image-url "$base/house-ads/interstitial.png" \
    --click-url https://example.org/emblem > /dev/null
  admin ads add --unit rewarded --format rewarded --image-url "$base/house-ads/rewarded.png" \
    --click-url https://example.org/emblem --seconds 5 > /dev/null
fi

echo "play-web: the web game is at $base/index.html (log: $state/server.log); Ctrl-C stops it"
wait "$server_pid"
