#!/usr/bin/env bash
# Every .h and .cpp under src, bench and fuzz against .clang-format, and
# every CMakeLists.txt and *.cmake file against .cmake-format.py: rewritten
# in place, or with --check listed when they differ (exit 1).
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in clang-format cmake-format; do
  command -v $tool >/dev/null || { echo "$tool is not installed (make setup)" >&2; exit 2; }
done
mapfile -t files < <(find src bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)
mapfile -t cmake_files < <(find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
  \( -name CMakeLists.txt -o -name '*.cmake' \) -print | sed 's|^\./||' | LC_ALL=C sort)
if [ "${1:-}" != "--check" ]; then
  clang-format -i "${files[@]}"
  cmake-format -i "${cmake_files[@]}"
  exit 0
fi
differ=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
for f in "${cmake_files[@]}"; do
  cmake-format --check "$f" >/dev/null 2>&1 || differ+=("$f")
done
# cmake-format leaves comments as written; a formatter that ran over a CMake
# file as if it were C++ leaves "#word" and " : " behind.
mapfile -t mangled < <(grep -lE '^\s*#[^ #!]|^\s*#.*[a-z] : [a-z]' "${cmake_files[@]}" || true)
if [ ${#differ[@]} -ne 0 ] || [ ${#mangled[@]} -ne 0 ]; then
  [ ${#differ[@]} -ne 0 ] && {
    echo "${#differ[@]} files differ from .clang-format or .cmake-format.py (make format rewrites them):" >&2
    printf '  %s\n' "${differ[@]}" >&2
  }
  [ ${#mangled[@]} -ne 0 ] && {
    echo "comments without a space after '#', or with ' : ', to mend by hand:" >&2
    printf '  %s\n' "${mangled[@]}" >&2
  }
  exit 1
fi
echo "all ${#files[@]} source files and ${#cmake_files[@]} CMake files match their format"
