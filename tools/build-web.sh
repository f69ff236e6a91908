#!/usr/bin/env bash
# Builds the web game from a fresh clone into a folder of static files (default:
# build-web/site/), ready for any static file server or `emblem-server --web DIR`.
#
# Installs what it needs from Debian, builds the libraries once from Debian's source packages
# into build-web/deps/ (a later run reuses them), takes the content and the sounds from a
# native build (build-web/host/, or EMBLEM_HOST_BUILD=FOLDER to reuse one), then the game.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${EMBLEM_WEB_BUILD:-$root/build-web}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc)
started=$(date +%s)
export NODE_PATH=/usr/share/nodejs

bash tools/setup-debian.sh

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
# The libraries come from Debian's source packages: deb-src lines are added when none answer.
if [ -z "$(apt-cache showsrc libsdl2 2>/dev/null | head -1)" ]; then
  echo "build-web: adding Debian's source lines (/etc/apt/sources.list.d/emblem-deb-src.sources)"
  "${as_root[@]}" tee /etc/apt/sources.list.d/emblem-deb-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  "${as_root[@]}" apt-get update -qq
fi

# The program is built for size (-Oz), with the browser's own WebAssembly exceptions (smaller
# than emscripten's JavaScript ones); the flags are given here so that an older build folder
# takes them too.

# The content and the sounds are made by native programs.
host=${EMBLEM_HOST_BUILD:-$out/host}
if [ ! -f "$host/content/catalogue.json" ] || [ ! -f "$host/data/sounds/music.ogg" ]; then
  echo "build-web: building the content and the sounds natively in $host"
  cmake -S . -B "$host" -G Ninja -DBUILD_TESTING=OFF -DEMBLEM_BUILD_BENCH=OFF >/dev/null
  cmake --build "$host" -j "$jobs" --target emblem_content emblem_sounds
fi
host=$(cd "$host" && pwd)

bash web/libraries.sh "$out/deps"

echo "build-web: building the game"
cmake -S . -B "$out/game" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/web/toolchain.cmake" \
  -DEMBLEM_WEB_DEPS="$out/deps/prefix" -DEMBLEM_HOST_BUILD="$host" -DEMBLEM_WEB_SITE="$out/site" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DEMBLEM_BUILD_BENCH=OFF -DEMBLEM_BUILD_CONTENT=OFF \
  -DEMBLEM_WEB_EXCEPTIONS=wasm -DCMAKE_CXX_FLAGS=-fwasm-exceptions -DCMAKE_EXE_LINKER_FLAGS=-fwasm-exceptions \
  "-DCMAKE_C_FLAGS_MINSIZEREL=-Oz -DNDEBUG" "-DCMAKE_CXX_FLAGS_MINSIZEREL=-Oz -DNDEBUG" >/dev/null
cmake --build "$out/game" -j "$jobs" --target emblem_web_site

echo "build-web: the web game is in $out/site ($(( $(date +%s) - started )) s)"
