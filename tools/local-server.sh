# Sourced by tools/play.sh and tools/play-web.sh: a local emblem-server (SQLite) seeded with
# every find counter of the catalogue, with a board and the game's own house ads. The caller
# sets `name` (for messages), `build` (the native build), `state` (the folder the server keeps
# its store, admin key and board codes in), `port` and `catalogue`, and a `site` folder under
# $state that the server serves (the house ads' pictures are copied into it).

base=http://127.0.0.1:$port
server_pid=

# The admin key, made once for this machine.
local_server_key() {
  mkdir -p "$state/site/house-ads"
  chmod 700 "$state"
  cp "$build"/data/ads/*.png "$state/site/house-ads/" 2>/dev/null || true
  if [ ! -s "$state/admin.key" ]; then
    (umask 077; head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$state/admin.key")
  fi
}

local_server_stop() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    # It answers what is under way within its grace period (10 s); a server still there well
    # after that is stuck, and the exit does not wait for it for ever.
    for _ in $(seq 150); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$server_pid" 2>/dev/null; then
      echo "$name: the local server did not stop within 15 s; killing it (log: $state/server.log)" >&2
      kill -KILL "$server_pid" 2>/dev/null || true
    fi
    wait "$server_pid" 2>/dev/null || true
  fi
}

admin() { "$build/emblem-admin" --server "$base" --admin-key-file "$state/admin.key" "$@"; }

# Starts the server and waits until it answers; sets `public` and `private`, the board's codes.
local_server_start() {
  local_server_key
  trap local_server_stop EXIT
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
    echo "$name: the local server did not start:" >&2
    cat "$state/server.log" >&2
    exit 1
  fi

  # One board for this machine, made once; its codes stay in $state/board. The game only adds
  # to a total it has read: each entry is written once, at 0, when it has none.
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

  # The house ads point at this run's address: kept when they already do, else made anew.
  local ads current id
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
}
