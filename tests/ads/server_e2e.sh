#!/usr/bin/env bash
# End to end: the game's console against a real emblem-server with the demo's house ads.
#   server_e2e.sh EMBLEM_SERVER EMBLEM PICTURES_FOLDER
# Exits 77 (skipped) when emblem-server, the pictures or the default catalogue are not built.
set -euo pipefail
server_binary=${1:-}
emblem=$2
pictures=$3
root=$(cd "$(dirname "$0")/../.." && pwd)

if [ -z "$server_binary" ] || [ ! -x "$server_binary" ]; then
  echo "skipped: emblem-server is not built"
  exit 77
fi
if [ ! -f "$(dirname "$emblem")/share/emblem/catalogue/catalogue.json" ]; then
  echo "skipped: the default catalogue is not built"
  exit 77
fi
if [ ! -f "$pictures/rewarded.png" ]; then
  echo "skipped: the demo's house-ad pictures are not drawn"
  exit 77
fi
# A build without the default content (the sanitizer build) has no catalogue to start with.
if [ ! -f "$(dirname "$emblem")/share/emblem/catalogue/catalogue.json" ]; then
  echo "skipped: the game's default catalogue is not built"
  exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Free ports on the loopback, picked by the kernel.
free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }
port=$(free_port)
pictures_port=$(free_port)
head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$work/admin.key"

"$server_binary" --listen "127.0.0.1:$port" --store "sqlite:$work/server.sqlite" --admin-key-file "$work/admin.key" \
  > "$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/healthz" && break
  sleep 0.1
done
curl -sf -o /dev/null "http://127.0.0.1:$port/healthz" || { echo "emblem-server did not start"; cat "$work/server.log"; exit 1; }

bash "$root/tools/ads-demo.sh" --server "http://127.0.0.1:$port" --admin-key-file "$work/admin.key" \
  --pictures "$pictures" --pictures-port "$pictures_port" > "$work/demo.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "serving the pictures" "$work/demo.log" && break
  sleep 0.1
done
grep -q "serving the pictures" "$work/demo.log" || { echo "the demo ads were not registered"; cat "$work/demo.log"; exit 1; }

base="http://127.0.0.1:$port"
cat > "$work/online.json" <<JSON
{"backend_url": "$base", "counters_url": "$base", "board_url": "$base", "ads_url": "$base",
 "consent_geography": "eea", "consent_test_device": "0123456789ABCDEF0123456789ABCDEF"}
JSON

failures=0
expect() {   # file line
  if ! grep -qxF -- "$2" "$1"; then
    echo "FAIL: no line \"$2\" in the console's answers"
    failures=$((failures + 1))
  fi
}

# First launch: the consent form in the EEA, the banner, a reward that solves the puzzle.
"$emblem" --console --config "$work/online.json" --prefs "$work/prefs.sqlite" > "$work/first.txt" 2> "$work/first.err" <<'COMMANDS'
settle 5
frames 2
ads
requests
tap AdsLayer.consent/accept
frames 2
ads
call MenuManager.EnterChoixClassiques
call GameManager.EnterChoixLogoClass 0
tap GameManager.ContentChoixLogoClass/0
tap GameManager.buttonADSClass
ads
wait 5.2
pref isLogoniv1lock0
tap AdsLayer.rewarded/close
key back
call AdsManager.showInter
call AdsManager.showInter
call AdsManager.showInter
call AdsManager.showInter
call AdsManager.showInter
call AdsManager.showInter
call AdsManager.showInter
ads
COMMANDS
expect "$work/first.txt" "consent required form=shown"
expect "$work/first.txt" "consent obtained form=hidden"
expect "$work/first.txt" "banner shown"
expect "$work/first.txt" "rewarded showing"
expect "$work/first.txt" "1"
expect "$work/first.txt" "interstitial showing"
# The game asks in its language (French on a first launch), and the French ads are the ones seen.
expect "$work/first.txt" "GET $base/v1/ads/banner?format=banner&kw=game&lang=fr"

# Second launch on the same store: the answer stands.
"$emblem" --console --config "$work/online.json" --prefs "$work/prefs.sqlite" > "$work/second.txt" 2> "$work/second.err" <<'COMMANDS'
settle 5
frames 2
ads
COMMANDS
expect "$work/second.txt" "consent obtained form=hidden"

curl -sf -H "Authorization: Bearer $(cat "$work/admin.key")" "$base/v1/admin/ads/report" > "$work/report.json" \
  || { echo "FAIL: no ads report"; failures=$((failures + 1)); }

if ! node -e '
  const ads = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).ads;
  const seen = ads.filter((ad) => ad.impressions > 0).map((ad) => ad.language);
  process.exit(seen.length > 0 && seen.every((language) => language === "fr") ? 0 : 1);' "$work/report.json"; then
  echo "FAIL: the ads shown were not the French ones: $(cat "$work/report.json")"
  failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
  echo "--- first launch"; cat "$work/first.txt"
  echo "--- server"; tail -20 "$work/server.log"
  echo "$failures failed"
  exit 1
fi
echo "1 passed, 0 failed"
