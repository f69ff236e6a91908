#!/usr/bin/env bash
# check_install.sh BUILD PREFIX GAMEDIR GAME_DATADIR BINDIR SYSCONFDIR UNITDIR: installs the
# build into a throwaway folder (DESTDIR) and checks it. The folders are the build's own, under
# the prefix unless absolute.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
under() { case $1 in /*) echo "$work/root$1" ;; *) echo "$work/root$2/$1" ;; esac; }
prefix="$work/root$2"
game=$(under "$3" "$2")/emblem
data=$(under "$4" "$2")
bin=$(under "$5" "$2")
sysconf=$(under "$6" "$2")
unit=$(under "${7:-lib/systemd/system}" "$2")/emblem-server.service
DESTDIR="$work/root" cmake --install "$build" > "$work/install.log"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
have() { command -v "$1" > /dev/null; }

for path in "$game" "$bin/emblem-server" "$bin/emblem-admin" "$data/languages.xml" "$unit" \
  "$sysconf/emblem/server.json" "$prefix"/share/applications/emblem.desktop \
  "$prefix"/share/icons/hicolor/scalable/apps/emblem.svg "$prefix"/share/man/man6/emblem.6 \
  "$prefix"/share/man/man8/emblem-server.8 "$prefix"/share/man/man8/emblem-admin.8 \
  "$prefix"/share/doc/emblem-server/examples/nginx-emblem.conf "$prefix"/share/doc/emblem/LICENSE; do
  [ -e "$path" ] || fail "not installed: ${path#"$work/root"}"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/emblem.png"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon ${size}x${size}: $(file "$icon")"
done

if have desktop-file-validate; then
  desktop-file-validate "$prefix/share/applications/emblem.desktop" || fail "desktop-file-validate"
fi
if have appstreamcli; then
  appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml > "$work/appstream.txt" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.txt")"
fi
if have man; then
  for page in "$prefix"/share/man/man*/*; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $(basename "$page"): $warnings"
  done
fi
if have systemd-analyze; then
  sed -e "s|/usr/bin/emblem-server|$bin/emblem-server|" "$unit" > "$work/emblem-server.service"
  systemd-analyze verify --man=no "$work/emblem-server.service" || fail "systemd-analyze verify"
fi

# The installed programs, away from the build. The game finds its data beside itself in the
# default layout (PREFIX/bin and PREFIX/share/emblem); moved out of a split layout such as
# Debian's, through EMBLEM_DATA_DIR.
"$game" --version | grep -q "^emblem " || fail "emblem --version"
"$bin/emblem-server" --version | grep -q "^emblem-server " || fail "emblem-server --version"
"$bin/emblem-admin" --version | grep -q "^emblem-admin " || fail "emblem-admin --version"
data_variable=(-u EMBLEM_DATA_DIR)
[ "$(dirname "$game")/../share/emblem" -ef "$data" ] || data_variable=("EMBLEM_DATA_DIR=$data")
if [ -f "$data/catalogue/catalogue.json" ]; then
  printf 'get GameManager.LogosFindCountTotal\ntext MenuManager.panelWelcome\n' |
    env "${data_variable[@]}" "$game" --console --prefs "$work/prefs.sqlite" \
      --config <(echo '{"online": false}') > "$work/console.txt" 2> "$work/console.err" ||
    fail "the installed console: $(cat "$work/console.err")"
  [ "$(head -1 "$work/console.txt")" = 0 ] || fail "the installed console said: $(cat "$work/console.txt")"
fi
# The example settings are read as they are.
"$bin/emblem-server" --config "$sysconf/emblem/server.json" --listen 127.0.0.1:0 \
  --store "sqlite:$work/store.sqlite" --port-file "$work/port" > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the server with the example settings: $(cat "$work/server.log")"
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "the install tree holds: all checks passed"
