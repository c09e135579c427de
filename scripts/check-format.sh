#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format (clang-format from Debian's package).
# With --fix, formats them in place instead.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One process for every file: a process per file costs minutes of start-up alone.
if clang-format --dry-run -Werror "${files[@]}" >/dev/null 2>&1; then
  echo "format: ${#files[@]} files match .clang-format"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${bad[@]}"
  echo "format: ${#bad[@]} file(s) differ from .clang-format; run scripts/check-format.sh --fix"
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format"
