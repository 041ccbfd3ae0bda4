#!/usr/bin/env bash
# Whole-process lookups over large collections of real-shaped dictionaries
# (50000 short entries each, GBK Chinese with Latin, ~65 bytes of content),
# against grep over the same bytes, in one hyperfine run each, warm cache:
#   full text (涅槃, dharma, zzqx)  vs  LC_ALL=C grep -a -c -z -F -i -f P over the .nr files
#   title include 涅槃              vs  the same grep without -i over the .tit files
#   the floor: mireth-cli list (opening the collection) plus grep, against grep
#   peak resident memory (/usr/bin/time -f %M) of a full-text lookup vs list
# P holds the term's GBK bytes. Collections are generated once and kept in
# $MIRETH_BENCH_CACHE (default /tmp): 30 dictionaries take ~120 MB, 300
# take ~1.2 GB and are only made when asked for.
# Usage: bench/collection_bench.sh [BUILD_DIR] [SIZE...]   (default size: 30)
#   needs mireth-cli and bench_make_dicts built in BUILD_DIR
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(30)
cli=$build/bin/mireth-cli
gen=$build/bench/bench_make_dicts
for f in "$cli" "$gen"; do
  [ -x "$f" ] || { echo "missing $f: ninja -C $build mireth-cli bench_make_dicts" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "needs hyperfine" >&2; exit 1; }
cache=${MIRETH_BENCH_CACHE:-/tmp}
work=$(mktemp -d /tmp/mireth-collection-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# GBK terms reach grep through files (hyperfine takes only UTF-8 arguments).
printf '\xC4\xF9\x98\x84' >"$work/niepan.gbk"
printf 'dharma' >"$work/dharma.gbk"
printf 'zzqx' >"$work/zzqx.gbk"
niepan=$(printf '\xE6\xB6\x85\xE6\xA7\x83')

results=()
# compare LABEL MEASURED BASELINE: median wall and CPU (user + system) time
# of each, and their ratios. Output goes through a pipe: grep treats a
# standard output of /dev/null like -q and stops at its first match.
compare() {
  local label=$1 measured=$2 base=$3 csv="$work/$1.csv"
  $measured >/dev/null || { echo "failed: $measured" >&2; exit 1; }
  hyperfine -N -i --output=pipe --warmup 3 --min-runs 15 --style none --export-csv "$csv" \
    "$measured" "$base" >/dev/null
  results+=("$(awk -F, -v l="$label" 'NR==2{mw=$4; mc=$5+$6} NR==3{bw=$4; bc=$5+$6}
    END{printf "%-26s wall %8.2f / %8.2f ms = %5.2f   cpu %8.2f / %8.2f ms = %5.2f",
        l, mw*1000, bw*1000, mw/bw, mc*1000, bc*1000, mc/bc}' "$csv")")
}
# median wall time of one command, in ms
median_ms() {
  hyperfine -N -i --output=pipe --warmup 3 --min-runs 15 --style none --export-csv "$work/m.csv" \
    "$1" >/dev/null
  awk -F, 'NR==2{printf "%.2f", $4*1000}' "$work/m.csv"
}
# the largest of five peak resident sizes, in KB
peak_kb() {
  local best=0 kb
  for _ in 1 2 3 4 5; do
    kb=$( { /usr/bin/time -f %M "$@" >/dev/null; } 2>&1 | tail -1)
    [ "$kb" -gt "$best" ] && best=$kb
  done
  echo "$best"
}

for n in "${sizes[@]}"; do
  dir=$cache/mireth-collection-$n
  # Kept between runs; remade when missing or made by another generator.
  stamp="$(sha1sum "$gen" | cut -c1-12) $n 50000"
  if [ "$(cat "$dir/.made" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    avail=$(df -Pk "$cache" | awk 'NR==2{print $4}')
    [ "$avail" -gt $((n * 6000)) ] || { echo "not enough room in $cache for $n dictionaries" >&2; exit 1; }
    echo "generating $n dictionaries in $dir"
    "$gen" "$dir" "$n" 50000 collection
    echo "$stamp" >"$dir/.made"
  fi
  nr=("$dir"/d*/d*.nr)
  tit=("$dir"/d*/d*.tit)
  cat "${nr[@]}" "${tit[@]}" "$dir"/d*/d*.idx >/dev/null  # into the page cache
  echo "== $n dictionaries: contents $(cat "${nr[@]}" | wc -c) bytes, titles $(cat "${tit[@]}" | wc -c)"
  grep_i="env LC_ALL=C grep -a -c -z -F -i"
  grep_c="env LC_ALL=C grep -a -c -z -F"
  compare "fulltext_niepan_$n" "$cli lookup --dir $dir --fulltext $niepan" "$grep_i -f $work/niepan.gbk ${nr[*]}"
  compare "fulltext_dharma_$n" "$cli lookup --dir $dir --fulltext dharma" "$grep_i -f $work/dharma.gbk ${nr[*]}"
  compare "fulltext_zzqx_$n" "$cli lookup --dir $dir --fulltext zzqx" "$grep_i -f $work/zzqx.gbk ${nr[*]}"
  compare "title_include_niepan_$n" "$cli lookup --dir $dir --mode include $niepan" "$grep_c -f $work/niepan.gbk ${tit[*]}"
  # The floor: opening the collection costs what list costs, before any
  # byte is searched; a lookup cannot beat list plus grep's own time.
  list_ms=$(median_ms "$cli list --dir $dir")
  # A full-text lookup also reads every title and record: the same grep
  # over those files as well is the floor of reading what it reads.
  idx=("$dir"/d*/d*.idx)
  for t in niepan dharma zzqx; do
    g=$(median_ms "$grep_i -f $work/$t.gbk ${nr[*]}")
    results+=("$(awk -v l="floor_fulltext_${t}_$n" -v a="$list_ms" -v g="$g" \
      'BEGIN{printf "%-26s (list %.2f + grep %.2f) / grep %.2f = %5.2f", l, a, g, g, (a+g)/g}')")
    all=$(median_ms "$grep_i -f $work/$t.gbk ${nr[*]} ${tit[*]} ${idx[*]}")
    results+=("$(awk -v l="floor_all_bytes_${t}_$n" -v a="$list_ms" -v b="$all" -v g="$g" \
      'BEGIN{printf "%-26s (list %.2f + grep of .nr .tit .idx %.2f) / grep %.2f = %5.2f", l, a, b, g, (a+b)/g}')")
    # ... and it writes a line per hit, which grep -c does not: passing the
    # lookup's own output through the pipe once more is the cost of that.
    term=$niepan
    [ "$t" = niepan ] || term=$t
    "$cli" lookup --dir "$dir" --fulltext "$term" >"$work/$t.out"
    o=$(median_ms "cat $work/$t.out")
    results+=("$(awk -v l="floor_with_hits_${t}_$n" -v a="$list_ms" -v b="$all" -v o="$o" -v g="$g" \
      -v h="$(wc -l <"$work/$t.out")" \
      'BEGIN{printf "%-26s (list %.2f + grep of .nr .tit .idx %.2f + %d lines out %.2f) / grep %.2f = %5.2f", l, a, b, h, o, g, (a+b+o)/g}')")
  done
  g=$(median_ms "$grep_c -f $work/niepan.gbk ${tit[*]}")
  results+=("$(awk -v l="floor_title_include_$n" -v a="$list_ms" -v g="$g" \
    'BEGIN{printf "%-26s (list %.2f + grep %.2f) / grep %.2f = %5.2f", l, a, g, g, (a+g)/g}')")
  # An include lookup also reads every record, to know where each title
  # starts, and writes a line per hit: the floor of reading and writing
  # what it reads and writes.
  all=$(median_ms "$grep_c -f $work/niepan.gbk ${tit[*]} ${idx[*]}")
  "$cli" lookup --dir "$dir" --mode include "$niepan" >"$work/title.out"
  o=$(median_ms "cat $work/title.out")
  results+=("$(awk -v l="floor_title_with_hits_$n" -v a="$list_ms" -v b="$all" -v o="$o" -v g="$g" \
    -v h="$(wc -l <"$work/title.out")" \
    'BEGIN{printf "%-26s (list %.2f + grep of .tit .idx %.2f + %d lines out %.2f) / grep %.2f = %5.2f", l, a, b, h, o, g, (a+b+o)/g}')")
  list_kb=$(peak_kb "$cli" list --dir "$dir")
  full_kb=$(peak_kb "$cli" lookup --dir "$dir" --fulltext "$niepan")
  title_kb=$(peak_kb "$cli" lookup --dir "$dir" --mode include "$niepan")
  results+=("$(printf '%-26s fulltext %d KB, list %d KB: +%d MB' "peak_rss_$n" "$full_kb" "$list_kb" $(((full_kb - list_kb) / 1024)))")
  results+=("$(printf '%-26s title include %d KB, list %d KB: +%d MB' "peak_rss_title_$n" "$title_kb" "$list_kb" $(((title_kb - list_kb) / 1024)))")
done

echo "figures: measured / baseline = ratio"
printf '%s\n' "${results[@]}"
