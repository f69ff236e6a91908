#!/usr/bin/env bash
# The long run of the network faults: consoles play in real time against emblem-server through
# the fault proxy (drops, 1 s and 30 s delays, truncated and garbled answers, resets, requests
# cut short) for SECONDS, launch after launch, then once more on a clean network. Prints the
# faults drawn, what the game counted against what the server holds (board totals, find
# counters, statistics: lost and doubled counts must be 0) and the frame step's wall time.
#   bench/faults.sh [BUILD_FOLDER] [SECONDS] [LAUNCH_SECONDS]   (default: build, 600, 30)
#   EMBLEM_FAULT_SEED=N bench/faults.sh ...                     replays a run's faults
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-600}
launch=${3:-30}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target network_faults_tests emblem emblem-server >/dev/null

echo "network faults: ${seconds} s of play under faults, ${launch} s per launch, then a clean launch"
set +e
EMBLEM_FAULT_SECONDS=$seconds EMBLEM_FAULT_LAUNCH=$launch \
  "$build/tests/online_e2e/network_faults_tests" --gtest_brief=1 >"$build/faults.log" 2>&1
status=$?
set -e
grep -E '^--- ' "$build/faults.log" | sed 's/^--- //'
if [ $status -ne 0 ]; then
  echo "FAILED (the whole output: $build/faults.log):"
  grep -E 'Failure|Which is|Expected|^  ' "$build/faults.log" | head -40
  exit 1
fi
echo "all checks held"
