#!/usr/bin/env bash
# scripts/fuzz.sh hands each target its dictionary: stand-in targets print
# the arguments they are given.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
mkdir "$build/fuzz"
for t in tagged_parse ini catalogue passage; do
  printf '#!/bin/sh\necho "$0 $*"\n' >"$build/fuzz/${t}_fuzz"
  chmod +x "$build/fuzz/${t}_fuzz"
done
out=$(bash scripts/fuzz.sh "$build" 1)
fail=0
expect() {  # target, dictionary or "none"
  local line
  line=$(grep "/$1_fuzz " <<<"$out") || { echo "not run: $1"; fail=1; return; }
  if [ "$2" = none ]; then
    if grep -q -- "-dict=" <<<"$line"; then echo "$1 given a dictionary: $line"; fail=1; fi
  elif ! grep -q -- "-dict=fuzz/$2 " <<<"$line"; then
    echo "$1 not given fuzz/$2: $line"
    fail=1
  fi
}
expect tagged_parse tagged.dict
expect ini ini.dict
expect catalogue catalogue.dict
expect passage none
exit $fail
