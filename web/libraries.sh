#!/usr/bin/env bash
# Builds the libraries the web game links, for WebAssembly, from Debian's own source packages:
# SDL2, freetype, SDL2_ttf, SDL2_image (its stb back end, SVG), SDL2_mixer (WAV, and Ogg Vorbis through its own stb_vorbis), SQLite,
# pugixml, nlohmann-json and utf8proc. Each is built once into DEPS/prefix; a library whose stamp
# matches its source version and this recipe is not built again.
#
#   bash web/libraries.sh DEPS_FOLDER
set -euo pipefail
deps=$(mkdir -p "$1" && cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)
prefix="$deps/prefix"
sources="$deps/sources"
mkdir -p "$prefix" "$sources"
# Raise a library's number when its recipe below changes: it is built again.
declare -A recipes=([sdl2]=5 [freetype]=4 [sdl2_ttf]=4 [sdl2_image]=4 [sdl2_mixer]=5 [pugixml]=4 [nlohmann_json]=4 [sqlite]=5 [utf8proc]=2)
export NODE_PATH=/usr/share/nodejs

# The source package's folder, fetched with apt-get source once.
source_of() {
  local package=$1 version folder
  version=$(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -V | tail -1)
  [ -n "$version" ] || { echo "build-web: no source package $package (deb-src lines missing?)" >&2; exit 1; }
  folder="$sources/$package-$version"
  if [ ! -f "$folder/.unpacked" ]; then
    rm -rf "$folder" && mkdir -p "$folder"
    (cd "$folder" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1 &&
      dpkg-source -x --no-check ./*.dsc tree >/dev/null)
    touch "$folder/.unpacked"
  fi
  echo "$folder/tree"
}

built() { [ -f "$deps/$1.stamp" ] && [ "$(cat "$deps/$1.stamp")" = "$2 ${recipes[$1]}" ]; }
mark_built() { echo "$2 ${recipes[$1]}" > "$deps/$1.stamp"; }

# emcmake cmake, static, for the web, installed into the prefix; built for size (-Oz), as every
# player downloads them (the program is 18 % smaller than with -O3).
cmake_library() {
  local name=$1 tree=$2
  shift 2
  local build="$deps/build/$name"
  rm -rf "$build"
  emcmake cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel "-DCMAKE_C_FLAGS_MINSIZEREL=-Oz -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_MINSIZEREL=-Oz -DNDEBUG" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$deps/$name.log" 2>&1 ||
    { tail -30 "$deps/$name.log" >&2; exit 1; }
  { cmake --build "$build" -j "$jobs" && cmake --install "$build"; } >>"$deps/$name.log" 2>&1 ||
    { tail -30 "$deps/$name.log" >&2; exit 1; }
}

library() {
  local name=$1 package=$2
  shift 2
  local tree
  tree=$(source_of "$package")
  local version
  version=$(basename "$(dirname "$tree")")
  if built "$name" "$version"; then echo "build-web: $name ($version) already built"; return; fi
  echo "build-web: building $name from $version"
  "build_$name" "$tree"
  mark_built "$name" "$version"
}

build_sdl2() {
  # The checks SDL's configure would run, already answered for this version (see the file).
  local seed seeded=()
  seed="$here/checks/$(basename "$(dirname "$1")").cmake"
  [ -f "$seed" ] && seeded=(-C "$seed")
  cmake_library sdl2 "$1" "${seeded[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF -DSDL_HIDAPI=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=ON -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=ON \
    -DSDL_OFFSCREEN=OFF -DSDL_CCACHE=OFF
}

build_freetype() {
  cmake_library freetype "$1" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sdl2_ttf() {
  cmake_library sdl2_ttf "$1" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
}

build_sdl2_image() {
  local off=()
  for format in AVIF BMP GIF JXL LBM PCX PNM QOI TGA TIF WEBP XCF XPM XV; do off+=("-DSDL2IMAGE_$format=OFF"); done
  cmake_library sdl2_image "$1" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_SVG=ON \
    -DSDL2IMAGE_JPG_SAVE=OFF "${off[@]}"
}

build_sdl2_mixer() {
  cmake_library sdl2_mixer "$1" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON
}

build_pugixml() {
  cmake_library pugixml "$1" -DPUGIXML_BUILD_TESTS=OFF
}

build_utf8proc() {
  cmake_library utf8proc "$1" -DUTF8PROC_ENABLE_TESTING=OFF -DUTF8PROC_INSTALL=ON
  cat >"$prefix/lib/pkgconfig/libutf8proc.pc" <<PC
prefix=$prefix
Name: libutf8proc
Description: utf8proc for the web game
Version: $(basename "$(dirname "$1")" | sed 's/^utf8proc-//')
Libs: -L\${prefix}/lib -lutf8proc
Cflags: -I\${prefix}/include
PC
}

build_nlohmann_json() {
  cmake_library nlohmann_json "$1" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

# pkg-config files for the SDL satellite libraries (their CMake builds write none when static).
write_pkg_config() {
  local name=$1 version=$2 libs=$3
  cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $name
Description: $name for the web game
Version: $version
Requires: sdl2
Libs: -L\${libdir} $libs
Cflags: -I\${includedir}/SDL2
PC
}

# SQLite's one-file source is generated by its own tools (C and Tcl) on this machine, then
# compiled for the web: no threads, no extension loading, and no WAL (its index is shared
# memory, which a page has not): the store keeps a rollback journal.
build_sqlite() {
  local tree=$1 build="$deps/build/sqlite"
  rm -rf "$build" && mkdir -p "$build"
  { (cd "$build" && "$tree/configure" --disable-tcl --disable-readline >/dev/null && make -j "$jobs" sqlite3.c) &&
    emcc -Oz -c "$build/sqlite3.c" -o "$build/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
      -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_WAL &&
    emar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o" &&
    mkdir -p "$prefix/include" && cp "$build/sqlite3.h" "$tree/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null ||
    cp "$build/sqlite3.h" "$prefix/include/"; } >"$deps/sqlite.log" 2>&1 || { tail -30 "$deps/sqlite.log" >&2; exit 1; }
}

mkdir -p "$prefix/lib" "$prefix/lib/pkgconfig"
# SDL2's configuration is long and runs on one core: the libraries that do not need it are
# built beside it, and its satellites beside each other once it is there.
finish() { local status=0; for job in "$@"; do wait "$job" || status=1; done; [ "$status" -eq 0 ] || exit 1; }
library sdl2 libsdl2 &
sdl=$!
library freetype freetype &
fonts=$!
library sqlite sqlite3 &
sql=$!
{ library pugixml pugixml && library nlohmann_json nlohmann-json3 && library utf8proc utf8proc; } &
others=$!
finish "$sdl"
library sdl2_image libsdl2-image &
image=$!
library sdl2_mixer libsdl2-mixer &
mixer=$!
finish "$fonts"
library sdl2_ttf libsdl2-ttf &
finish "$image" "$mixer" $! "$sql" "$others"
write_pkg_config SDL2_ttf 2.20.1 "-lSDL2_ttf -lfreetype"
write_pkg_config SDL2_image 2.6.3 "-lSDL2_image"
write_pkg_config SDL2_mixer 2.6.2 "-lSDL2_mixer"
