#!/usr/bin/env bash
# The house ads of the local demo: serves their pictures (drawn by the build in build/data/ads/)
# and registers the three ads with a running emblem-server, then keeps serving until stopped.
#
#   tools/ads-demo.sh [--server URL] [--admin-key-file FILE] [--pictures FOLDER] [--pictures-port PORT]
#                     [--register-only --pictures-url URL]
#
# --server          emblem-server's base URL (default http://127.0.0.1:8750)
# --admin-key-file  the server's admin key (default: the EMBLEM_ADMIN_KEY environment variable)
# --pictures        the folder of banner.png, interstitial.png and rewarded.png (default build/data/ads)
# --pictures-port   where the pictures are served, on 127.0.0.1 (default 8751)
# --register-only   only register the ads, with pictures already served at --pictures-url
#
# The ads use the game's default ad units: "banner", "interstitial" and "rewarded".
set -euo pipefail
cd "$(dirname "$0")/.."

server=http://127.0.0.1:8750
key_file=
pictures=build/data/ads
port=8751
register_only=false
pictures_url=

while [ $# -gt 0 ]; do
  case "$1" in
    --server) server=${2%/}; shift 2 ;;
    --admin-key-file) key_file=$2; shift 2 ;;
    --pictures) pictures=$2; shift 2 ;;
    --pictures-port) port=$2; shift 2 ;;
    --register-only) register_only=true; shift ;;
    --pictures-url) pictures_url=${2%/}; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "ads-demo: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -n "$key_file" ]; then
  key=$(tr -d '\r\n' < "$key_file")
else
  key=${EMBLEM_ADMIN_KEY:-}
fi
if [ -z "$key" ]; then
  echo "ads-demo: no admin key: give --admin-key-file or set EMBLEM_ADMIN_KEY" >&2
  exit 2
fi

server_pid=
stop() { if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi; }
trap stop EXIT

if [ "$register_only" = false ]; then
  for ad in banner interstitial rewarded; do
    if [ ! -f "$pictures/$ad.png" ]; then
      echo "ads-demo: $pictures/$ad.png is missing (build the game first: cmake --build build)" >&2
      exit 2
    fi
  done
  node tools/ads-demo/serve-pictures.mjs "$pictures" "$port" &
  server_pid=$!
  pictures_url=http://127.0.0.1:$port
  for _ in $(seq 50); do
    curl -sf -o /dev/null "$pictures_url/banner.png" && break
    sleep 0.1
  done
elif [ -z "$pictures_url" ]; then
  echo "ads-demo: --register-only needs --pictures-url" >&2
  exit 2
fi

register() {   # unit format seconds
  local body
  body=$(printf '{"unit": "%s", "format": "%s", "image_url": "%s/%s.png", "click_url": "https://example.org/emblem", "seconds": %d}' \
    "$1" "$2" "$pictures_url" "$2" "$3")
  curl -sS -f -X POST -H "Authorization: Bearer $key" -H "Content-Type: application/json" \
    --data "$body" "$server/v1/admin/ads" > /dev/null
  echo "registered the $2 ad for unit $1"
}
register banner banner 0
register interstitial interstitial 0
register rewarded rewarded 5

if [ "$register_only" = false ]; then
  echo "serving the pictures on $pictures_url (Ctrl-C stops)"
  wait "$server_pid"
fi
