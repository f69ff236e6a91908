#!/usr/bin/env bash
# Installs what building, playing and testing the game need on Debian 12: every package named
# in tools/packages/*.txt (one file per part of the project).
set -euo pipefail
cd "$(dirname "$0")"

packages=()
for list in packages/*.txt; do
  while read -r line; do
    line=${line%%#*}
    line=$(echo "$line" | xargs)
    [ -n "$line" ] && packages+=("$line")
  done < "$list"
done

# Node.js builds the default catalogue. A machine that already has node and npm (for example
# from another packager, whose nodejs conflicts with Debian's npm) keeps its own.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
