#!/usr/bin/env bash
# A short run of every fuzz target, each on its checked-in seed corpus.
set -euo pipefail
build=$1
seconds=${2:-15}
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=$(mktemp -d)
  seeds="fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzzing $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -max_len=65536 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
