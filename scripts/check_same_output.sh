#!/usr/bin/env bash
# Whether this tree behaves exactly as git ref REF does: builds REF in a
# tree of its own (build-ref/, with ccache when installed), then runs every
# mireth-cli command with both builds on the demo dictionary and on a large
# generated collection and compares standard output, standard error, exit
# status and the files written byte for byte; and compares the pixels of
# the demo entry as the window shows it (off screen, mireth-entry-shot).
# Run by hand before merging a change that must not change behaviour:
#   scripts/check_same_output.sh REF [BUILD_DIR]
# Exit 0 when everything is the same; else the differences are listed.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 REF [BUILD_DIR]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
ref=$(git -C "$root" rev-parse --short "$1^{commit}")
cur_build=$(cd "$root" && realpath -m "${2:-build}")
ref_src=$root/build-ref/$ref
ref_build=$ref_src/build
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
jobs=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

# REF's sources, with the shot tool added when REF predates it. The tree
# keeps the layout of a checkout (build/ inside the sources) so that the
# compiler cache serves the files REF shares with this tree.
if [ ! -d "$ref_src/src" ]; then
  mkdir -p "$ref_src"
  git -C "$root" archive "$ref" | tar -x -C "$ref_src"
fi
if [ ! -f "$ref_src/src/qt/entry_shot.cpp" ]; then
  cp "$root/src/qt/entry_shot.cpp" "$ref_src/src/qt/"
  printf '\nadd_executable(mireth-entry-shot entry_shot.cpp)\n%s\n' \
    'target_link_libraries(mireth-entry-shot PRIVATE mireth_qt Qt6::Test)' \
    >>"$ref_src/src/qt/CMakeLists.txt"
fi
echo "== building $ref in $ref_build"
cmake -S "$ref_src" -B "$ref_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRETH_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$ref_build" -j "$jobs" --target mireth-cli demo_data mireth-entry-shot >/dev/null
echo "== building this tree in $cur_build"
[ -f "$cur_build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$cur_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$cur_build" -j "$jobs" --target mireth-cli demo_data mireth-entry-shot bench_make_dicts \
  >/dev/null

work=$(mktemp -d /tmp/mireth-same-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The demo as built (both builds make it from the same source; that they
# make the same bytes is checked too), and the collection of
# bench/cli_vs_grep.sh.
demo=$work/demo
mkdir -p "$demo"
cp -r "$cur_build"/bin/*/ "$demo/"
big=$work/big
mkdir -p "$big"
"$cur_build/bench/bench_make_dicts" "$big" 30 41000

differences=0
report() {  # LABEL same|differ
  if [ "$2" = same ]; then
    printf '  same     %s\n' "$1"
  else
    printf '  DIFFERS  %s\n' "$1"
    differences=$((differences + 1))
  fi
}

if diff -r "$ref_build/bin/佛学小辞典" "$cur_build/bin/佛学小辞典" >/dev/null; then
  report "the demo dictionary as built" same
else
  report "the demo dictionary as built" differ
fi

# Read-only commands: run by each build on the same folders.
readonly_cmds=()
add() { readonly_cmds+=("$*"); }
for dir in "$demo" "$big"; do
  add list --dir "$dir"
  add list --dir "$dir" --verbose
  add parse --dir "$dir" 佛陀说法菩萨修行般若波罗蜜多
  add parse --dir "$dir" --variants 佛陀說法菩薩
  for term in 佛 佛陀 菩萨 般若 法 a Buddha 不存在的词 '*' '?' '佛*' '[U+3400]'; do
    for mode in normal exact include; do
      add lookup --dir "$dir" --mode "$mode" "$term"
    done
    add lookup --dir "$dir" --variants "$term"
    add lookup --dir "$dir" --fulltext "$term"
  done
done
add show --dir "$demo" 佛学小辞典 0
add show --dir "$demo" 佛学小辞典 1
add show --dir "$demo" 佛学小辞典 999999
add show --dir "$demo" 不存在 0
add show --dir "$big" d00 0
add show --dir "$big" d29 40999
add lookup --dir "$demo" --mode nonsense 佛
add frobnicate
add lookup
mkdir -p "$work/out/ref" "$work/out/cur"
n=0
for cmd in "${readonly_cmds[@]}"; do
  n=$((n + 1))
  read -r -a args <<<"$cmd"
  for side in ref cur; do
    bin=$ref_build/bin/mireth-cli
    [ $side = cur ] && bin=$cur_build/bin/mireth-cli
    set +e
    "$bin" "${args[@]}" >"$work/out/$side/$n.out" 2>"$work/out/$side/$n.err"
    echo $? >"$work/out/$side/$n.rc"
    set -e
  done
  label="mireth-cli ${cmd//$work\//}"
  if cmp -s "$work/out/ref/$n.out" "$work/out/cur/$n.out" &&
     cmp -s "$work/out/ref/$n.err" "$work/out/cur/$n.err" &&
     cmp -s "$work/out/ref/$n.rc" "$work/out/cur/$n.rc"; then
    report "$label ($(wc -l <"$work/out/cur/$n.out") lines, exit $(cat "$work/out/cur/$n.rc"))" same
  else
    report "$label" differ
  fi
done

# Commands that write: each build in turn on a fresh copy at the same path
# (paths appear in messages), then the copies and outputs are compared.
write_run() {  # SIDE
  local bin=$ref_build/bin/mireth-cli
  [ "$1" = cur ] && bin=$cur_build/bin/mireth-cli
  local w=$work/w
  rm -rf "$w" && mkdir -p "$w/files" && cp -r "$demo" "$w/d"
  set +e  # failures are part of what is compared
  {
    "$bin" create --dir "$w/d" 新词典; echo "rc $?"
    "$bin" create --dir "$w/d" 新词典; echo "rc $?"
    "$bin" export --dir "$w/d" 佛学小辞典 "$w/files/demo.txt"; echo "rc $?"
    "$bin" export --dir "$w/d" --utf8 佛学小辞典 "$w/files/demo.utf8.txt"; echo "rc $?"
    "$bin" export --dir "$w/d" 佛学小辞典 "$w/files/demo.ifo"; echo "rc $?"
    "$bin" import --dir "$w/d" 新词典 "$w/files/demo.txt"; echo "rc $?"
    "$bin" import --dir "$w/d" --encoding utf-8 新词典 "$w/files/demo.utf8.txt"; echo "rc $?"
    "$bin" create --dir "$w/d" 星典; echo "rc $?"
    "$bin" import --dir "$w/d" 星典 "$w/files/demo.ifo"; echo "rc $?"
    "$bin" import --dir "$w/d" 星典 "$w/files/missing.txt"; echo "rc $?"
    "$bin" lookup --dir "$w/d" 佛; echo "rc $?"
    "$bin" list --dir "$w/d"; echo "rc $?"
  } >"$w/log.out" 2>"$w/log.err"
  set -e
  rm -rf "$work/w-$1" && mv "$w" "$work/w-$1"
}
write_run ref
write_run cur
if diff -r "$work/w-ref" "$work/w-cur" >"$work/w.diff"; then
  report "mireth-cli create, import and export (tagged text, UTF-8, StarDict): output and files" same
else
  report "mireth-cli create, import and export: output and files" differ
  head -20 "$work/w.diff"
fi

# The demo entry as the window shows it.
# BMP: uncompressed, so the files are the same exactly when the pixels are.
"$ref_build/src/qt/mireth-entry-shot" "$demo" 悉昙 "$work/ref.bmp"
"$cur_build/src/qt/mireth-entry-shot" "$demo" 悉昙 "$work/cur.bmp"
if cmp -s "$work/ref.bmp" "$work/cur.bmp"; then
  report "the demo entry 悉昙 on screen: pixel-identical ($(stat -c %s "$work/cur.bmp") bytes of BMP)" same
else
  mkdir -p "$root/build-ref/shots"
  cp "$work/ref.bmp" "$root/build-ref/shots/$ref.bmp"
  cp "$work/cur.bmp" "$root/build-ref/shots/current.bmp"
  report "the demo entry 悉昙 on screen (both kept in build-ref/shots/)" differ
fi

echo "${#readonly_cmds[@]} read-only commands, 12 writing ones, one screenshot: $differences differ"
[ "$differences" -eq 0 ]
