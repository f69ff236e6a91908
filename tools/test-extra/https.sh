#!/usr/bin/env bash
# emblem-server behind nginx with TLS, as docs/server.md sets it up: a throwaway certificate,
# the example settings and the example proxy configuration. The admin tool and the game's
# console talk to it through https:// with the certificate trusted (CURL_CA_BUNDLE); a client
# that does not trust it is refused.
#   tools/test-extra/https.sh            the programs of build/
# The programs and files can be others (tools/build-packages.sh runs the installed ones):
#   EMBLEM_GAME, EMBLEM_SERVER, EMBLEM_ADMIN, EMBLEM_CATALOGUE, EMBLEM_SERVER_SETTINGS,
#   EMBLEM_NGINX_EXAMPLE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
game=${EMBLEM_GAME:-$root/build/emblem}
server=${EMBLEM_SERVER:-$root/build/emblem-server}
admin=${EMBLEM_ADMIN:-$root/build/emblem-admin}
catalogue=${EMBLEM_CATALOGUE:-$root/build/share/emblem/catalogue/catalogue.json}
settings=${EMBLEM_SERVER_SETTINGS:-$root/server/service/server.json}
example=${EMBLEM_NGINX_EXAMPLE:-$root/server/service/nginx-emblem.conf}
for program in nginx openssl python3; do
  command -v "$program" >/dev/null || { echo "skipped: $program is not installed (tools/packages/ship.txt)"; exit 0; }
done
if [ ! -f "$catalogue" ]; then
  echo "skipped: the default catalogue is not built"
  exit 0
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
wait_for() {   # seconds command...
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# A certificate for 127.0.0.1, trusted by this test only.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=emblem test" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
  -keyout "$work/tls.key" -out "$work/tls.pem" 2>/dev/null
head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$work/admin.key"

# The server under the system service's command line, with the example settings; the store and
# the port are the test's own.
"$server" --config "$settings" --admin-key-file "$work/admin.key" --store "sqlite:$work/state/emblem.sqlite" \
  --listen 127.0.0.1:0 --port-file "$work/port" > "$work/server.log" 2>&1 &
pids+=($!)
wait_for 30 test -s "$work/port" || { echo "emblem-server did not start"; cat "$work/server.log"; exit 1; }
port=$(cat "$work/port")

# nginx with the example's TLS server block, moved to free ports and this test's files.
tls_port=$(free_port)
mkdir -p "$work/nginx/temp"
chmod 755 "$work" && chmod 777 "$work/nginx/temp"
awk 'started && /^}/ { print; exit } /^server \{/ { started = 1 } started' "$example" |
  sed -e "s|listen 443 ssl http2;|listen 127.0.0.1:$tls_port ssl http2;|" -e '/listen \[::\]:443/d' \
      -e "s|/etc/ssl/certs/emblem.pem|$work/tls.pem|" -e "s|/etc/ssl/private/emblem.key|$work/tls.key|" \
      -e "s|127.0.0.1:8750|127.0.0.1:$port|" > "$work/nginx/emblem.conf"
grep -q "listen 127.0.0.1:$tls_port" "$work/nginx/emblem.conf" || { echo "the nginx example changed shape"; exit 1; }
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
    access_log $work/nginx/access.log;
    client_body_temp_path $work/nginx/temp/body;
    proxy_temp_path $work/nginx/temp/proxy;
    fastcgi_temp_path $work/nginx/temp/fastcgi;
    uwsgi_temp_path $work/nginx/temp/uwsgi;
    scgi_temp_path $work/nginx/temp/scgi;
    include $work/nginx/emblem.conf;
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" 2>>"$work/nginx/error.log" &
pids+=($!)
base="https://127.0.0.1:$tls_port"
wait_for 30 curl -sf --cacert "$work/tls.pem" "$base/healthz" ||
  { echo "nginx did not start"; cat "$work/nginx/error.log"; exit 1; }

# The proxy keeps /metrics to the server's machine; there it answers.
[ "$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/tls.pem" "$base/metrics")" = 404 ] ||
  fail "/metrics through the proxy"
curl -sf -o /dev/null "http://127.0.0.1:$port/metrics" || fail "/metrics on the server's machine"

export CURL_CA_BUNDLE="$work/tls.pem"
admin_run() { "$admin" --server "$base" --admin-key-file "$work/admin.key" "$@"; }
admin_run seed-counters --catalogue "$catalogue" > "$work/seed.txt" 2>&1 || fail "seed-counters: $(cat "$work/seed.txt")"
grep -q "^created 300 counters" "$work/seed.txt" || fail "seed-counters said: $(cat "$work/seed.txt")"
# Without the certificate trusted the key is not sent.
if CURL_CA_BUNDLE= "$admin" --server "$base" --admin-key-file "$work/admin.key" board create > "$work/untrusted.txt" 2>&1; then
  fail "emblem-admin trusted an unknown certificate"
fi
grep -qi "certificate" "$work/untrusted.txt" || fail "an untrusted certificate said: $(cat "$work/untrusted.txt")"

# One find on the console, online through the proxy.
cat > "$work/online.json" <<JSON
{"backend_url": "$base", "counters_url": "$base", "board_url": "$base", "ads_url": "$base"}
JSON
coproc GAME { "$game" --console --config "$work/online.json" --prefs "$work/prefs.sqlite" 2> "$work/game.err"; }
ask() {
  echo "$1" >&"${GAME[1]}"
  IFS= read -r -t 60 answer <&"${GAME[0]}" || { echo "the console did not answer $1"; cat "$work/game.err"; exit 1; }
  printf '%s\n' "$answer"
}
name=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["classic"]["levels"][0]["logos"][0]["name"])' "$catalogue")
ask "settle 10" > /dev/null
ask "frames 2" > /dev/null
# The consent form of a first launch in the EEA lies over every screen.
ask "tap AdsLayer.consent/accept" > /dev/null
ask "call MenuManager.EnterChoixClassiques" > /dev/null
ask "call GameManager.EnterChoixLogoClass 0" > /dev/null
ask "tap GameManager.ContentChoixLogoClass/0" > /dev/null
pool=$(ask "children GameManager.choixLettres")
letters=()
for ((i = 0; i < pool; i++)); do letters+=("$(ask "text GameManager.choixLettres/$i")"); done
for ((c = 0; c < ${#name}; c++)); do
  letter=${name:c:1}
  [ "$letter" = " " ] && continue
  for ((i = 0; i < pool; i++)); do
    if [ "${letters[i]}" = "$letter" ]; then
      ask "tap GameManager.choixLettres/$i" > /dev/null
      letters[i]=""
      break
    fi
  done
done
found=$(ask "pref LogosFindCountTotal")
[ "$found" = 1 ] || fail "the find was not saved (LogosFindCountTotal $found)"
ask "settle 20" > /dev/null
echo "requests" >&"${GAME[1]}"
requests=()
while IFS= read -r -t 60 line <&"${GAME[0]}" && [ "$line" != end ]; do requests+=("$line"); done
exec {GAME[1]}>&-
printf '%s\n' "${requests[@]}" | grep -q "^POST $base/v1/counters/StatsLogos/LogoFindNiv01/0/increment" || fail "the find counter was not written through https"
counter=$(admin_run counter get StatsLogos/LogoFindNiv01/0 2>&1) || fail "counter get: $counter"
[ "$counter" = "StatsLogos/LogoFindNiv01/0 1" ] || fail "the find counter says: $counter"

if [ "$failures" -gt 0 ]; then
  echo "--- server"; tail -20 "$work/server.log"
  echo "--- nginx"; tail -20 "$work/nginx/error.log"
  echo "--- console"; tail -20 "$work/game.err"
  printf '%s\n' "${requests[@]}"
  echo "$failures failed"
  exit 1
fi
echo "https through nginx: 1 passed, 0 failed"
