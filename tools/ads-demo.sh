#!/usr/bin/env bash
# The house ads of the local demo: serves their pictures (drawn by the build in build/data/ads/)
# and registers them with a running emblem-server, then keeps serving until stopped. Each ad
# exists in the six languages of the game and once more in no language (the English drawing).
# The banner and the interstitial promote the special mode (the game turns them down for a
# player who has opened it, and a tap takes the player there); the rewarded ad suggests asking
# a friend with the screenshot control.
#
#   tools/ads-demo.sh [--server URL] [--admin-key-file FILE] [--pictures FOLDER] [--pictures-port PORT]
#                     [--register-only --pictures-url URL] [--other-title PICTURE_URL CLICK_URL]...
#
# --server          emblem-server's base URL (default http://127.0.0.1:8750)
# --admin-key-file  the server's admin key (default: the EMBLEM_ADMIN_KEY environment variable)
# --pictures        the folder of banner.png, interstitial.png and rewarded.png (default build/data/ads)
# --pictures-port   where the pictures are served, on 127.0.0.1 (default 8751)
# --register-only   only register the ads, with pictures already served at --pictures-url
# --other-title     also a banner of another of the operator's titles: its picture (960 x 150)
#                   and its page; may be given more than once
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
other_titles=()

while [ $# -gt 0 ]; do
  case "$1" in
    --server) server=${2%/}; shift 2 ;;
    --admin-key-file) key_file=$2; shift 2 ;;
    --pictures) pictures=$2; shift 2 ;;
    --pictures-port) port=$2; shift 2 ;;
    --register-only) register_only=true; shift ;;
    --pictures-url) pictures_url=${2%/}; shift 2 ;;
    --other-title) other_titles+=("$2" "$3"); shift 3 ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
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
  for ad in banner interstitial rewarded fr/banner pt/rewarded; do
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

register() {   # unit format seconds picture click language
  local body
  body=$(printf '{"unit": "%s", "format": "%s", "image_url": "%s", "click_url": "%s", "seconds": %d, "language": "%s"}' \
    "$1" "$2" "$4" "$5" "$3" "$6")
  curl -sS -f -X POST -H "Authorization: Bearer $key" -H "Content-Type: application/json" \
    --data "$body" "$server/v1/admin/ads" > /dev/null
  echo "registered the $2 ad for unit $1${6:+ in $6}"
}
# The game takes the player to its own features: the click address says which, after "#emblem=".
for language in "" fr en es de it pt; do
  folder=$pictures_url${language:+/$language}
  register banner banner 0 "$folder/banner.png" "$pictures_url/#emblem=modes" "$language"
  register interstitial interstitial 0 "$folder/interstitial.png" "$pictures_url/#emblem=modes" "$language"
  register rewarded rewarded 5 "$folder/rewarded.png" "$folder/rewarded.png" "$language"
done
# The operator's other titles, offered beside the special mode in every language.
for ((i = 0; i < ${#other_titles[@]}; i += 2)); do
  for language in "" fr en es de it pt; do
    register banner banner 0 "${other_titles[i]}" "${other_titles[i + 1]}" "$language"
  done
done

if [ "$register_only" = false ]; then
  echo "serving the pictures on $pictures_url (Ctrl-C stops)"
  wait "$server_pid"
fi
