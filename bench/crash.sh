#!/usr/bin/env bash
# The long crash test of the saved-preferences store: a console winning logos as fast as it can
# is killed with SIGKILL at random moments, then the same on a nearly full file system. Prints
# kills survived and wins lost per kill.
#   bench/crash.sh [BUILD_FOLDER] [KILLS]     (default: build, 100)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
kills=${2:-100}
cmake --build "$build" --target emblem >/dev/null
exec python3 tests/crash/store_crash.py --binary "$build/emblem" --kills "$kills" --full-disk --full-disk-kills 20
