#!/usr/bin/env bash
# Every .h and .cpp under src, bench and fuzz against .clang-format:
# rewritten in place, or with --check listed when they differ (exit 1).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed (make setup)" >&2; exit 2; }
mapfile -t files < <(find src bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)
if [ "${1:-}" != "--check" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
differ=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
if [ ${#differ[@]} -ne 0 ]; then
  echo "${#differ[@]} files differ from .clang-format (make format rewrites them):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "all ${#files[@]} files match .clang-format"
