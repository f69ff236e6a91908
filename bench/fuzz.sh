#!/usr/bin/env bash
# Runs every fuzz target of tests/fuzz for 10^6 executions (all targets at once, one core each)
# under ASan/UBSan, then prints executions, coverage and faults per target.
#   bench/fuzz.sh [BUILD_FOLDER] [RUNS]     (default: build-asan, 1000000)
# The build folder must be a clang build with EMBLEM_FUZZ=ON (tools/run-tests.sh makes one);
# it is configured here when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
runs=${2:-1000000}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DEMBLEM_SANITIZE=ON -DEMBLEM_FUZZ=ON \
    -DEMBLEM_BUILD_BENCH=OFF -DEMBLEM_BUILD_CONTENT=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=()
for source in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  name=${name#fuzz_}
  targets+=("$name")
  mkdir -p "$work/$name/corpus" "$work/$name/faults"
  inputs=("tests/fuzz/corpus/$name")
  [ -d "tests/fuzz/regressions/$name" ] && inputs+=("tests/fuzz/regressions/$name")
  flags=()
  read -r -a flags < "$build/tests/fuzz/fuzz_$name.flags" || true
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/fuzz_$name" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$name/faults/" "${flags[@]}" "$work/$name/corpus" "${inputs[@]}" \
    >"$work/$name/log" 2>&1 &
done
wait || true

printf '%-16s %12s %10s %10s %8s %8s\n' target executions coverage features corpus faults
for name in "${targets[@]}"; do
  log="$work/$name/log"
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  coverage=$(echo "$last" | grep -o 'cov: [0-9]*' | awk '{print $2}')
  features=$(echo "$last" | grep -o 'ft: [0-9]*' | awk '{print $2}')
  corpus=$(echo "$last" | grep -o 'corp: [0-9]*' | awk '{print $2}')
  faults=$(find "$work/$name/faults" -type f | wc -l)
  printf '%-16s %12s %10s %10s %8s %8s\n' "$name" "${executions:-?}" "${coverage:-?}" "${features:-?}" "${corpus:-?}" "$faults"
  if [ "$faults" -gt 0 ]; then
    mkdir -p "faults/$name"
    cp "$work/$name/faults/"* "faults/$name/"
    echo "  faults of $name copied to faults/$name/ (make each a regression: tests/fuzz/regressions/$name/)"
    grep -m3 -E 'ERROR|SUMMARY' "$log" | sed 's/^/  /'
  fi
done
