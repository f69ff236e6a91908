#!/usr/bin/env bash
# Every C++ file of the tree is as .clang-format shapes it; the files that are not are named.
#   check_format.sh CLANG_FORMAT   (from the checkout's top folder)
set -euo pipefail
clang_format=$1
bad=()
while IFS= read -r file; do
  [ -f "$file" ] || continue
  if ! "$clang_format" --style=file --dry-run -Werror "$file" > /dev/null 2>&1; then bad+=("$file"); fi
done < <(git ls-files '*.cpp' '*.h' '*.hpp' ':!:content/')
if [ ${#bad[@]} -gt 0 ]; then
  echo "not shaped as .clang-format says (run: clang-format -i FILE):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "every C++ file follows .clang-format"
