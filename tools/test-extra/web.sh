#!/usr/bin/env bash
# The web game: built with tools/build-web.sh (its libraries are cached in build-web/deps/;
# the content and sounds come from the native build in build/), then played in Debian's
# Chromium by the browser tests of web/tests/, served by build/emblem-server --web.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$(date +%s)
out=${EMBLEM_WEB_BUILD:-build-web}
# The content and sounds, and the catalogue that seeds the test server's counters.
export EMBLEM_HOST_BUILD=${EMBLEM_HOST_BUILD:-build}
EMBLEM_WEB_BUILD=$out bash tools/build-web.sh
built=$(date +%s)
(cd web/tests && npm ci --no-audit --no-fund --loglevel=error)
EMBLEM_WEB_SITE="$(cd "$out" && pwd)/site" node --test --test-concurrency=1 web/tests/browser.test.mjs
echo "web: built in $((built - started)) s, tested in $(( $(date +%s) - built )) s"
