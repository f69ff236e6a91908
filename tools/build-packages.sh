#!/usr/bin/env bash
# Builds the Debian packages (emblem, emblem-data, emblem-server and their -dbgsym) into
# emblem-packages/, checks them with Debian's tools, unpacks them into a throwaway root folder
# and runs the installed programs from there: emblem --version, a find on the console, and
# emblem-server under its unit's command line with the example settings behind nginx, with
# emblem-admin over https (tools/test-extra/https.sh).
#   bash tools/build-packages.sh        (DEB_BUILD_OPTIONS is passed on, default parallel=4)
# The default catalogue is built first if content/prebuilt/ is missing (Node.js and the npm
# registry); the package build itself uses no network.
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$(pwd)
out="$source_tree/emblem-packages"
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=4}

[ -f content/prebuilt/catalogue.json ] || bash tools/prebuild-content.sh

# The package is built from a copy of the tree as git knows it, plus the prebuilt catalogue,
# so that nothing of a local build folder slips in and the checkout stays clean.
# One fixed folder, so that a compiler cache (CCACHE_DIR set) finds the same paths next time.
work="${TMPDIR:-/tmp}/emblem-package-build.$(id -u)"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
[ -z "${CCACHE_DIR:-}" ] || export CCACHE_BASEDIR="$work"
version=$(dpkg-parsechangelog -S Version)
tree="$work/emblem-$version"
mkdir -p "$tree"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree"
cp -r content/prebuilt "$tree/content/prebuilt"
(cd "$tree" && dpkg-buildpackage -us -uc -b) > "$work/build.log" 2>&1 ||
  { tail -60 "$work/build.log"; echo "dpkg-buildpackage failed (log above)"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out/"
cp "$work/build.log" "$out/build.log"
echo "== packages in $out"
ls -1 "$out"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

echo "== lintian"
lintian --fail-on error "$out"/*.changes | tee "$out/lintian.txt" || fail "lintian reports errors"

echo "== files of each package (dpkg -c)"
for deb in "$out"/*.deb; do
  echo "-- $(basename "$deb")"
  dpkg -c "$deb"
done > "$out/files.txt"
grep -c '' "$out/files.txt" >/dev/null

root="$work/root"
for deb in "$out"/*.deb; do dpkg-deb -x "$deb" "$root"; done

echo "== checks of the installed files"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
desktop-file-validate "$root/usr/share/applications/emblem.desktop" || fail "desktop-file-validate"
for page in "$root"/usr/share/man/man*/*; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings $(basename "$page"): $warnings"
done
# The unit as installed, with its programs moved into the throwaway root.
sed -e "s|/usr/bin/emblem-server|$root/usr/bin/emblem-server|" \
  "$root/lib/systemd/system/emblem-server.service" > "$work/emblem-server.service"
systemd-analyze verify --man=no "$work/emblem-server.service" || fail "systemd-analyze verify"
for program in usr/games/emblem usr/bin/emblem-server usr/bin/emblem-admin; do
  file -L "$root/$program" > "$work/file.txt"
  grep -q ", stripped" "$work/file.txt" || fail "$program is not stripped: $(cat "$work/file.txt")"
done
ls "$out"/emblem-dbgsym_*.deb "$out"/emblem-server-dbgsym_*.deb >/dev/null || fail "no -dbgsym packages"
dpkg-deb -f "$out"/emblem_*.deb Depends > "$work/depends.txt"
grep -q libsdl2-mixer "$work/depends.txt" || fail "emblem does not depend on SDL_mixer"
grep -q "usr/lib/sysusers.d/emblem-server.conf" "$out/files.txt" || fail "no system user"
# The font links point at Debian's fonts-quicksand, which is on this machine
# (tools/packages/base.txt) but not in the throwaway root: the root gets copies.
for font in "$root"/usr/share/games/emblem/fonts/*.ttf; do
  [ -L "$font" ] || fail "$(basename "$font") is not a link to fonts-quicksand"
  cp --remove-destination "/usr/share/fonts/truetype/quicksand/$(basename "$font")" "$font"
done

echo "== the installed programs"
# The game is installed for /usr/games and /usr/share/games/emblem; unpacked elsewhere it finds
# its data through EMBLEM_DATA_DIR.
export EMBLEM_DATA_DIR="$root/usr/share/games/emblem"
"$root/usr/games/emblem" --version | tee "$work/version.txt"
grep -q "^emblem $version" "$work/version.txt" || fail "emblem --version"
EMBLEM_GAME="$root/usr/games/emblem" EMBLEM_SERVER="$root/usr/bin/emblem-server" \
  EMBLEM_ADMIN="$root/usr/bin/emblem-admin" EMBLEM_CATALOGUE="$EMBLEM_DATA_DIR/catalogue/catalogue.json" \
  EMBLEM_SERVER_SETTINGS="$root/etc/emblem/server.json" \
  EMBLEM_NGINX_EXAMPLE="$root/usr/share/doc/emblem-server/examples/nginx-emblem.conf" \
  bash tools/test-extra/https.sh || fail "the installed server, console and admin tool through https"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "packages built and checked: $out (file lists in $out/files.txt)"
