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
  # A target's dictionary is named after the target (ini.dict), or after
  # what it reads (tagged.dict for tagged_parse).
  dict=()
  target=${name%_fuzz}
  for d in "fuzz/$target.dict" "fuzz/${target%%_*}.dict"; do
    if [ -f "$d" ]; then
      dict=(-dict="$d")
      break
    fi
  done
  echo "fuzzing $name for ${seconds}s${dict:+ with ${dict[0]#-dict=}}"
  "$f" -max_total_time="$seconds" -max_len=65536 -len_control=0 "${dict[@]}" "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
if [ "$ran" -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
