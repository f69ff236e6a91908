#!/usr/bin/env bash
# Builds the default catalogue and its pictures into content/prebuilt/ (or the folder given),
# with Node.js and the icon packages pinned in content/package-lock.json (npm ci, which needs
# the npm registry). A build that must run without Node.js or the network -- a Debian package
# build -- takes the result through -DEMBLEM_CONTENT_PREBUILT=content/prebuilt.
#   bash tools/prebuild-content.sh [OUTPUT]
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-content/prebuilt}
output=$(realpath -m "$output")

packages=$(mktemp -d)
trap 'rm -rf "$packages"' EXIT
cp content/package.json content/package-lock.json "$packages/"
npm ci --no-audit --no-fund --silent --prefix "$packages" >/dev/null

rm -rf "$output.part"
EMBLEM_CONTENT_MODULES="$packages/node_modules" \
  node content/build.mjs "$output.part" "--rsvg-convert=$(command -v rsvg-convert)"
node content/check.mjs "$output.part/catalogue.json"
rm -rf "$output"
mv "$output.part" "$output"
echo "the default catalogue is in $output"
