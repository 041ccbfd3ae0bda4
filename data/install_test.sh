#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses it as a packaged program
# would be used: a fresh home, the shared data from PREFIX/share, nothing
# written into the installed tree.
#   install_test.sh BUILD_DIR WITH_QT(ON|OFF)
set -u
build=$1
with_qt=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf %q "$2")"; echo "  actual:   $(printf %q "$3")"; fail=1
  fi
}
t=$'\t'
prefix=$tmp/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"; echo "FAIL cmake --install"; exit 1
fi

demo=佛学小辞典
share=$prefix/share
expected=(bin/mireth-cli "share/mireth/$demo/$demo.ini" "share/mireth/$demo/images/lotus.gif"
          share/mireth/qz/qz.ini share/mireth/mireth.html
          share/applications/org.example.vesk.Mireth.desktop
          share/metainfo/org.example.vesk.Mireth.metainfo.xml
          share/icons/hicolor/scalable/apps/mireth.svg
          share/man/man1/mireth.1.gz share/man/man1/mireth-cli.1.gz share/doc/mireth/copyright)
[ "$with_qt" = ON ] && expected+=(bin/mireth)
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || { echo "FAIL not installed: $f"; fail=1; }
done
# Only what is shipped: no build tools, no test programs, no history.
programs="mireth-cli"
[ "$with_qt" = ON ] && programs="mireth mireth-cli"
check "installed programs" "$programs" "$(ls "$prefix/bin" | tr '\n' ' ' | sed 's/ $//')"
check "shared data folder" "mireth.html qz $demo" "$(ls "$share/mireth" | sort | tr '\n' ' ' | sed 's/ $//')"
check "manual page is a manual" "1" "$(zcat "$share/man/man1/mireth-cli.1.gz" | grep -c '^\.TH MIRETH\\-CLI 1')"

snapshot() { (cd "$prefix" && find . -printf '%p %y %s %m\n' | sort && find . -type f -exec md5sum {} + | sort); }
before=$(snapshot)

home=$tmp/home
mkdir "$home"
cli() { env -u XDG_DATA_HOME HOME="$home" XDG_DATA_DIRS="$share" "$prefix/bin/mireth-cli" "$@"; }

count=$(cli list | cut -f 5)
[ "${count:-0}" -gt 0 ] 2>/dev/null || { echo "FAIL demo has no entries: $count"; fail=1; }
check "installed list" "0${t}$demo${t}open${t}selected${t}$count" "$(cli list)"
check "user's folder made at first start" "yes" "$([ -d "$home/.local/share/mireth" ] && echo yes)"
check "verbose names the folders" "mireth-cli: data folder 1 (written to): $home/.local/share/mireth/
mireth-cli: data folder 2: $share/mireth/
mireth-cli: $demo: in $share/mireth/$demo/" "$(cli list --verbose 2>&1 >/dev/null)"
check "lookup in the shared demo" "$demo${t}0${t}Buddha" "$(cli lookup --mode exact Buddha)"

# New dictionaries go to the user's folder, whose dictionaries are listed
# first (in byte order: 佛 before 我).
cli create 我的 || fail=1
check "create in the user's folder" "yes" "$([ -f "$home/.local/share/mireth/我的/我的.ini" ] && echo yes)"
check "list after create" "0${t}我的${t}closed${t}-${t}0
1${t}$demo${t}open${t}selected${t}$count" "$(cli list 2>/dev/null)"
check "a shared name is taken" "1" "$(cli create "$demo" 2>/dev/null; echo $?)"
printf '<#BLOCK>Bodhi<#NR>awakening<#BLOCK>' > "$tmp/src.txt"
check "import into the user's dictionary" "0" "$(cli import 我的 "$tmp/src.txt" >/dev/null 2>&1; echo $?)"
# A shared dictionary belongs to every user: no import, even where the
# folder could be written (the test runs as root in CI).
check "no import into a shared dictionary" "mireth-cli: 这本辞典在所有用户共享的数据文件夹里,不能向其中导入词条。请先把辞典文件夹复制到$home/.local/share/mireth/。
1" "$(cli import "$demo" "$tmp/src.txt" 2>&1; echo $?)"

# The user's copy of a shared dictionary hides the shared one.
cp -r "$share/mireth/$demo" "$home/.local/share/mireth/"
sed -i 's/SELECTED=1/SELECTED=0/' "$home/.local/share/mireth/$demo/$demo.ini"
check "the user's copy wins" "0${t}$demo${t}open${t}-${t}$count
1${t}我的${t}open${t}-${t}1" "$(cli list)"
check "and is the one shown" "mireth-cli: $demo: in $home/.local/share/mireth/$demo/" \
  "$(cli list --verbose 2>&1 >/dev/null | grep "$demo: in")"

# XDG_DATA_HOME moves the user's folder; --dir still means one folder.
check "XDG_DATA_HOME" "0${t}$demo${t}open${t}selected${t}$count" \
  "$(HOME="$home" XDG_DATA_HOME="$tmp/xdh" XDG_DATA_DIRS="$share" "$prefix/bin/mireth-cli" list)"
check "XDG_DATA_HOME folder made" "yes" "$([ -d "$tmp/xdh/mireth" ] && echo yes)"
check "--dir is one folder" "0${t}$demo${t}open${t}-${t}$count
1${t}我的${t}open${t}-${t}1" "$(cli list --dir "$home/.local/share/mireth")"
check "--dir makes no user folder" "no" \
  "$(HOME="$tmp/home3" "$prefix/bin/mireth-cli" list --dir "$share/mireth" >/dev/null; [ -e "$tmp/home3" ] && echo yes || echo no)"

# A locked-down home: the user's folder cannot be made. Reading the shared
# dictionaries needs none; writing says why it cannot.
printf x > "$tmp/notafolder"
locked() { HOME="$home" XDG_DATA_HOME="$tmp/notafolder" XDG_DATA_DIRS="$share" "$prefix/bin/mireth-cli" "$@"; }
check "lookup without a user folder" "$demo${t}0${t}Buddha" "$(locked lookup --mode exact Buddha)"
check "create without a user folder says why" "1 yes" \
  "$(locked create 新 2>"$tmp/err"; echo -n "$? "; grep -q "$tmp/notafolder/mireth/" "$tmp/err" && echo yes)"

# A prefix the desktop does not list: the programs look in their own share/.
check "own prefix found" "0${t}$demo${t}open${t}selected${t}$count" \
  "$(HOME="$tmp/home4" XDG_DATA_DIRS="$tmp/none" "$prefix/bin/mireth-cli" list)"
mkdir -p "$tmp/bare/bin"
cp "$prefix/bin/mireth-cli" "$tmp/bare/bin/"
check "nothing found is said" "mireth-cli: no dictionary found in $tmp/home5/.local/share/mireth/
0" "$(HOME="$tmp/home5" XDG_DATA_DIRS="$tmp/none" "$tmp/bare/bin/mireth-cli" list 2>&1; echo $?)"

check "nothing written into the installed tree" "$before" "$(snapshot)"

# A copy of the program beside a dictionary folder (the build tree, an
# unpacked archive) is portable: that folder alone, and the home untouched.
mkdir "$tmp/portable"
cp "$prefix/bin/mireth-cli" "$tmp/portable/"
cp -r "$share/mireth/$demo" "$tmp/portable/"
check "portable copy" "0${t}$demo${t}open${t}selected${t}$count" \
  "$(HOME="$tmp/home2" XDG_DATA_DIRS="$share" "$tmp/portable/mireth-cli" list)"
check "portable use leaves the home alone" "no" "$([ -e "$tmp/home2" ] && echo yes || echo no)"
"$tmp/portable/mireth-cli" create 便携 2>/dev/null || fail=1
check "portable create beside the program" "yes" "$([ -f "$tmp/portable/便携/便携.ini" ] && echo yes)"

exit $fail
