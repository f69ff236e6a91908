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
mkdir -p "$state/site/house-ads"
chmod 700 "$state"
cp "$build"/data/ads/*.png "$state/site/house-ads/" 2>/dev/null || true
if [ ! -s "$state/admin.key" ]; then
  (umask 077; head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$state/admin.key")
fi

# The game's default address is 127.0.0.1:8750; another free port when that one is taken.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=8750
if ! port_free "$port"; then
  port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
  echo "play: port 8750 is in use; the local server takes $port"
fi
base=http://127.0.0.1:$port

server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    # It answers what is under way within its grace period (10 s); a server still there well
    # after that is stuck, and the game's exit does not wait for it for ever.
    for _ in $(seq 150); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$server_pid" 2>/dev/null; then
      echo "play: the local server did not stop within 15 s; killing it (log: $state/server.log)" >&2
      kill -KILL "$server_pid" 2>/dev/null || true
    fi
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

"$build/emblem-server" --listen "127.0.0.1:$port" --store "sqlite:$state/server.sqlite" \
  --admin-key-file "$state/admin.key" --seed-catalogue "$catalogue" --web "$state/site" \
  2> "$state/server.log" &
server_pid=$!
for _ in $(seq 100); do
  curl -sf -o /dev/null "$base/healthz" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if ! curl -sf -o /dev/null "$base/healthz"; then
  echo "play: the local server did not start:" >&2
  cat "$state/server.log" >&2
  exit 1
fi

admin() { "$build/emblem-admin" --server "$base" --admin-key-file "$state/admin.key" "$@"; }

# One board for this machine, made once; its codes stay in play/board.
if [ ! -s "$state/board" ]; then
  (umask 077; admin board create > "$state/board")
fi
public=$(sed -n 's/^public: //p' "$state/board")
private=$(sed -n 's/^private: //p' "$state/board")
# The game only adds to a total it has read: each entry is written once, at 0, when it has none.
for entry in Ouverture Temps; do
  if [ -z "$(curl -sf "$base/lb/$public/pipe-get/$entry")" ]; then
    curl -sf -o /dev/null "$base/lb/$private/add-pipe/$entry/0"
  fi
done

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
