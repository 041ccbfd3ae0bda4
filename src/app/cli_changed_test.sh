#!/usr/bin/env bash
# A full-text lookup whose dictionary files are cut short while it scans:
# the lookup must end with a read error for that dictionary, not a crash.
# The lookup is held in the middle of its scan by a pipe nobody reads yet:
# its hits fill far more than the pipe and its own buffer can hold.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CACHE_HOME="$dir/cache"  # title caches: not the user's
fail=0
# 20000 entries: every other title holds the term, the others only their
# content, so both files are read all along the scan.
awk 'BEGIN {
  for (i = 0; i < 20000; i++)
    if (i % 2) printf "<#BLOCK>other%05d<#NR>the term zzq is here %d", i, i;
    else printf "<#BLOCK>zzq title %05d<#NR>nothing to see %d", i, i;
  printf "<#BLOCK>"
}' >"$dir/src.txt"
"$cli" create --dir "$dir" big >/dev/null || exit 1
"$cli" import --dir "$dir" big "$dir/src.txt" >/dev/null 2>&1 || { echo "import failed"; exit 1; }
sed -i 's/SELECTED=0/SELECTED=1/' "$dir/big/big.ini"

for cut in big.nr big.tit; do
  cp "$dir/big/big.nr" "$dir/nr.keep"
  cp "$dir/big/big.tit" "$dir/tit.keep"
  mkfifo "$dir/pipe"
  "$cli" lookup --dir "$dir" --fulltext zzq >"$dir/pipe" 2>"$dir/err" &
  pid=$!
  exec 3<"$dir/pipe"
  # The first line out: the files are open and the scan has begun.
  IFS= read -r first <&3
  : >"$dir/big/$cut"
  cat <&3 >"$dir/out"
  exec 3<&-
  wait "$pid"
  rc=$?
  rm -f "$dir/pipe"
  lines=$(($(wc -l <"$dir/out") + 1))
  if [ "$rc" != 1 ]; then
    echo "FAIL cutting $cut: exit status $rc, expected 1"
    fail=1
  fi
  if ! grep -q "read error" "$dir/err"; then
    echo "FAIL cutting $cut: no read error on stderr: $(cat "$dir/err")"
    fail=1
  fi
  if [ "$first" = "" ] || [ "$lines" -ge 20000 ]; then
    echo "FAIL cutting $cut: $lines hits, the cut came too late to test anything"
    fail=1
  fi
  cp "$dir/nr.keep" "$dir/big/big.nr"
  cp "$dir/tit.keep" "$dir/big/big.tit"
done
exit $fail
