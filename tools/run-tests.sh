#!/usr/bin/env bash
# Builds the game and runs every test with two compilers, warnings as errors in both: a normal
# build with GCC (with the default content and the benchmarks compiled), then a clang build under
# AddressSanitizer and UndefinedBehaviorSanitizer that also builds the fuzzers of tests/fuzz and
# runs each for a few seconds.
#
# Before the builds, every tools/test-services/*.sh is sourced: each may start a service the
# tests need (for example a throwaway database), export where it is, and add a command to
# `cleanup` that stops it. After the builds, every tools/test-extra/*.sh runs (longer
# end-to-end checks that need the built programs).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cleanup=()
run_cleanup() {
  local i
  for ((i = ${#cleanup[@]} - 1; i >= 0; i--)); do eval "${cleanup[i]}" || true; done
}
trap run_cleanup EXIT

for service in tools/test-services/*.sh; do
  [ -e "$service" ] || continue
  # shellcheck source=/dev/null
  source "$service"
done

cmake -S . -B build -G Ninja -DEMBLEM_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# A folder configured with another compiler cannot switch: it is made anew.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DEMBLEM_SANITIZE=ON -DEMBLEM_FUZZ=ON -DEMBLEM_WERROR=ON \
  -DEMBLEM_BUILD_BENCH=OFF -DEMBLEM_BUILD_CONTENT=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

for extra in tools/test-extra/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
