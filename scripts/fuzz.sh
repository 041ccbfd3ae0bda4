#!/usr/bin/env bash
# A short run of every fuzz target, each on its checked-in seed corpus.
set -euo pipefail
build=$1
seconds=${2:-15}
ran=0
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  ran=$((ran + 1))
  name=$(basename "$f")
  corpus=$(mktemp -d)
  seeds="fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  dict=()
  [ -f "fuzz/${name%_fuzz}.dict" ] && dict=(-dict="fuzz/${name%_fuzz}.dict")
  echo "fuzzing $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -max_len=65536 -len_control=0 "${dict[@]}" "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
if [ "$ran" -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
