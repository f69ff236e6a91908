#!/usr/bin/env bash
# Builds the game and runs every test twice: a normal build (with the default content and the
# benchmarks compiled), then a build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DEMBLEM_SANITIZE=ON -DEMBLEM_BUILD_BENCH=OFF -DEMBLEM_BUILD_CONTENT=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
