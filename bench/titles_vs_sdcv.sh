#!/usr/bin/env bash
# Exact and starts-with title lookups, whole processes, against sdcv's exact
# lookup (`sdcv -n -e`) on the same dictionaries written as StarDict by
# `mireth-cli export`, on a collection of 30 dictionaries of 50000 short
# entries (and, with --large, also 300: minutes to generate and export, so
# never in CI). One hyperfine run per comparison, warm caches: both programs
# keep cache files under XDG_CACHE_HOME (Mireth its title caches, sdcv its
# offset files), made by the first runs. For reference, Mireth without its
# caches (a cache folder that cannot be made) against the same sdcv.
# Usage: bench/titles_vs_sdcv.sh [BUILD_DIR] [--large]
set -euo pipefail
build=${1:-build}
large=${2:-}
cli=$build/bin/mireth-cli
gen=$build/bench/bench_make_dicts
for f in "$cli" "$gen"; do
  [ -x "$f" ] || { echo "missing $f: ninja -C $build mireth-cli bench_make_dicts" >&2; exit 1; }
done
for tool in hyperfine sdcv; do
  if ! command -v $tool >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $tool
  fi
done

dir=$(mktemp -d /tmp/mireth-sdcv-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export XDG_CACHE_HOME=$dir/cache
pusa=$(printf '\xE8\x8F\xA9\xE8\x90\xA8')  # the generator's term, in UTF-8

run_size() {
  local n=$1 col=$dir/c$1 sd=$dir/s$1
  mkdir -p "$col" "$sd"
  "$gen" "$col" "$n" 50000
  for d in "$col"/d*/; do
    name=$(basename "$d")
    mkdir -p "$sd/$name"
    "$cli" export --dir "$col" "$name" "$sd/$name/$name.ifo" >/dev/null
  done
  echo "$n dictionaries: titles $(cat "$col"/d*/d*.tit | wc -c) bytes, StarDict index $(cat "$sd"/d*/*.idx* | wc -c) bytes"
  local sdcv="sdcv -n -e -x --data-dir $sd $pusa"
  # mireth-cli builds caches for as long as each lookup took: look up until
  # every dictionary has one, as a user's first few lookups would.
  for _ in $(seq 1 200); do
    [ "$(ls "$XDG_CACHE_HOME"/mireth/titles-*.cache 2>/dev/null | wc -l)" -ge "$n" ] && break
    "$cli" lookup --dir "$col" --mode exact "$pusa" >/dev/null
  done
  # The two programs must agree on what they find: one line per hit for
  # Mireth, one headword per definition for sdcv.
  local m s
  m=$("$cli" lookup --dir "$col" --mode exact "$pusa" | wc -l)
  s=$($sdcv | grep -c "^-->$pusa\$" || true)
  echo "exact $pusa: mireth $m hits, sdcv $s definitions"
  compare "exact $n" "$cli lookup --dir $col --mode exact $pusa" "$sdcv"
  compare "starts-with $n" "$cli lookup --dir $col $pusa" "$sdcv"
  compare "exact $n, no cache" "env XDG_CACHE_HOME=/proc/none $cli lookup --dir $col --mode exact $pusa" "$sdcv"
  compare "starts-with $n, no cache" "env XDG_CACHE_HOME=/proc/none $cli lookup --dir $col $pusa" "$sdcv"
}

results=()
# compare LABEL MEASURED BASELINE (commands as single strings, run without a
# shell, output through a pipe).
compare() {
  local label=$1 measured=$2 base=$3 csv="$dir/bench.csv"
  $measured >/dev/null || { echo "failed: $measured" >&2; exit 1; }
  hyperfine -N --output=pipe --warmup 3 --min-runs 20 --style none --export-csv "$csv" \
    "$measured" "$base" >/dev/null
  results+=("$(awk -F, -v l="$label" 'NR==2{mw=$4; mc=$5+$6} NR==3{bw=$4; bc=$5+$6}
    END{printf "%-26s wall %7.2f ms / %7.2f ms = %5.2f   cpu %7.2f ms / %7.2f ms = %5.2f",
        l, mw*1000, bw*1000, mw/bw, mc*1000, bc*1000, mc/bc}' "$csv")")
}

run_size 30
[ "$large" = "--large" ] && run_size 300
echo "mireth-cli / sdcv -n -e (median; target <= 0.8, goal 0.5):"
printf '%s\n' "${results[@]}"
