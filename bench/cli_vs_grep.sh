#!/usr/bin/env bash
# Whole-process lookups over 30 short-entry dictionaries against the tools
# that set the floor, in one hyperfine run each, warm cache:
#   full text  vs  LC_ALL=C grep -a -c -z -F -i over the same .nr files
#   titles     vs  bench_mapped_memmem over the same .tit files
#   list       vs  cat of the 30 index files
# and, for reference, what mapping and reading the files of a full-text
# lookup costs alone (bench_mapped_read: no search, no output) against the
# same grep.
# Usage: bench/cli_vs_grep.sh [BUILD_DIR]   (needs mireth-cli and the bench_* tools built)
set -euo pipefail
build=${1:-build}
cli=$build/bin/mireth-cli
gen=$build/bench/bench_make_dicts
memmem=$build/bench/bench_mapped_memmem
mapped_read=$build/bench/bench_mapped_read
for f in "$cli" "$gen" "$memmem" "$mapped_read"; do
  [ -x "$f" ] || { echo "missing $f: ninja -C $build mireth-cli bench_make_dicts bench_mapped_memmem bench_mapped_read" >&2; exit 1; }
done
if ! command -v hyperfine >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends hyperfine
fi

dir=$(mktemp -d /tmp/mireth-cli-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$gen" "$dir" 30 41000
nr=("$dir"/d*/d*.nr)
tit=("$dir"/d*/d*.tit)
idx=("$dir"/d*/d*.idx)
echo "contents: $(cat "${nr[@]}" | wc -c) bytes; titles: $(cat "${tit[@]}" | wc -c); index: $(cat "${idx[@]}" | wc -c)"

results=()
# compare LABEL MEASURED BASELINE [OUTPUT] (commands as single strings, run
# without a shell). Output goes through a pipe: grep treats a standard output
# of /dev/null like -q and stops reading a file at its first match, which
# would time a few kilobytes of grep against a whole lookup. Only `list`
# keeps /dev/null, where it makes cat the cheaper floor.
compare() {
  local label=$1 measured=$2 base=$3 output=${4:-pipe} csv="$dir/$1.csv"
  # The measured command must succeed; grep's exit 1 (no line found) is
  # why failures are then ignored in the timed runs.
  $measured >/dev/null || { echo "failed: $measured" >&2; exit 1; }
  hyperfine -N -i --output="$output" --warmup 3 --min-runs 20 --style none --export-csv "$csv" \
    "$measured" "$base" >/dev/null
  # Median wall time, and CPU time (user + system): on a shared machine the
  # second is the steadier figure.
  results+=("$(awk -F, -v l="$label" 'NR==2{mw=$4; mc=$5+$6} NR==3{bw=$4; bc=$5+$6}
    END{printf "%-17s wall %7.2f ms / %7.2f ms = %5.2f   cpu %7.2f ms / %7.2f ms = %5.2f",
        l, mw*1000, bw*1000, mw/bw, mc*1000, bc*1000, mc/bc}' "$csv")")
}

# GBK terms reach grep and the memmem program through a file (hyperfine
# takes only UTF-8 arguments).
printf '\xC6\xD0\xC8\xF8' >"$dir/pusa.gbk"
pusa_utf8=$(printf '\xE8\x8F\xA9\xE8\x90\xA8')
grep_i="env LC_ALL=C grep -a -c -z -F -i"
compare fulltext_latin "$cli lookup --dir $dir --fulltext Buddha" "$grep_i Buddha ${nr[*]}"
compare fulltext_chinese "$cli lookup --dir $dir --fulltext $pusa_utf8" "$grep_i -f $dir/pusa.gbk ${nr[*]}"
compare fulltext_none "$cli lookup --dir $dir --fulltext nirvana" "$grep_i nirvana ${nr[*]}"
compare mapped_read_only "$mapped_read ${idx[*]} ${tit[*]} ${nr[*]}" "$grep_i -f $dir/pusa.gbk ${nr[*]}"
for mode in normal exact include; do
  compare "title_$mode" "$cli lookup --dir $dir --mode $mode $pusa_utf8" "$memmem $dir/pusa.gbk ${tit[*]}"
done
compare list "$cli list --dir $dir" "cat ${idx[*]}" null

echo "figures: measured / baseline = ratio"
printf '%s\n' "${results[@]}"
