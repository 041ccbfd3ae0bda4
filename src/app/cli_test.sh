#!/usr/bin/env bash
# Drives mireth-cli end to end in a scratch folder: create, import, list,
# lookup, show, export, and the failures a script must be able to tell.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Title caches go to the scratch folder, not the user's.
export XDG_CACHE_HOME="$dir/cache"
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf %q "$2")"; echo "  actual:   $(printf %q "$3")"; fail=1
  fi
}
t=$'\t'
printf '<#BLOCK>\xc6\xd0\xc8\xf8<#NR>bodhisattva \xbe\xf5\xd3\xd0\xc7\xe9</P>second<#BLOCK>\xc6\xd0\xcc\xe1<#NR>bodhi<#BLOCK>Dharma<#HZ>\xb7\xa8<#NR>law<#BLOCK><#NR>' > "$dir/src.txt"

"$cli" create --dir "$dir" 测试 || fail=1
check "list before import" "0${t}测试${t}closed${t}-${t}0" "$("$cli" list --dir "$dir" 2>/dev/null)"
check "why it is closed" "mireth-cli: 测试: closed: title file empty (nothing imported yet): $dir/测试/测试.tit" "$("$cli" list --dir "$dir" 2>&1 >/dev/null)"
check "export of a closed dictionary" "1" "$("$cli" export --dir "$dir" 测试 "$dir/none.txt" 2>/dev/null; echo $?)"
check "create twice" "1" "$("$cli" create --dir "$dir" 测试 2>/dev/null; echo $?)"
out=$("$cli" import --dir "$dir" 测试 "$dir/src.txt" 2>&1)
check "import message" "文件导入完成" "$out"
check "list after import" "0${t}测试${t}open${t}-${t}4" "$("$cli" list --dir "$dir")"
check "lookup with nothing selected" "1" "$("$cli" lookup --dir "$dir" 菩 2>/dev/null; echo $?)"
sed -i 's/SELECTED=0/SELECTED=1/' "$dir/测试/测试.ini"
check "normal lookup" "测试${t}0${t}菩萨
测试${t}1${t}菩提" "$("$cli" lookup --dir "$dir" 菩)"
check "exact lookup" "测试${t}0${t}菩萨" "$("$cli" lookup --dir "$dir" --mode exact 菩萨)"
check "include ignores case" "测试${t}2${t}Dharma" "$("$cli" lookup --dir "$dir" --mode include ARM)"
check "full text" "测试${t}0${t}菩萨" "$("$cli" lookup --dir "$dir" --fulltext 有情)"
check "no hits exit 0" "0" "$("$cli" lookup --dir "$dir" 无; echo $?)"
check "traditional term without variants" "" "$("$cli" lookup --dir "$dir" --mode exact 菩薩)"
check "traditional term with variants" "测试${t}0${t}菩萨" "$("$cli" lookup --dir "$dir" --mode exact --variants 菩薩)"
check "full text with variants" "测试${t}0${t}菩萨" "$("$cli" lookup --dir "$dir" --fulltext --variants 覺有情)"
check "variants belong to lookup" "2" "$("$cli" list --dir "$dir" --variants >/dev/null 2>&1; echo $?)"
check "show" "菩萨
----------------------------------------
bodhisattva 觉有情

second" "$("$cli" show --dir "$dir" 测试 0)"
check "bilingual header" "法
----------------------------------------
Dharma == 法
law" "$("$cli" show --dir "$dir" 测试 3)"
# Output that cannot be written fails a command that only reads: a script
# must not take a cut-short answer for a whole one. An import whose message
# is lost still says by its status that it was made (below).
for args in "lookup 菩" "list" "show 测试 0" "parse 菩萨"; do
  read -r -a words <<<"$args"
  check "closed output: $args" "1" "$("$cli" "${words[0]}" --dir "$dir" "${words[@]:1}" >&- 2>/dev/null; echo $?)"
  if [ -w /dev/full ]; then
    check "full disk: $args" "mireth-cli: cannot write the output (No space left on device)
1" \
      "$("$cli" "${words[0]}" --dir "$dir" "${words[@]:1}" 2>&1 >/dev/full; echo $?)"
  fi
done
check "show out of range" "1" "$("$cli" show --dir "$dir" 测试 9 2>/dev/null; echo $?)"
check "bad option" "2" "$("$cli" lookup --bogus x 2>/dev/null; echo $?)"
check "lookup options belong to lookup" "2 2" "$("$cli" list --dir "$dir" --mode exact >/dev/null 2>&1; echo -n "$? "; "$cli" show --dir "$dir" --fulltext 测试 0 >/dev/null 2>&1; echo $?)"
check "unknown dictionary" "1" "$("$cli" show --dir "$dir" nope 0 2>/dev/null; echo $?)"
check "missing source" "打开源文件失败
mireth-cli: cannot read the source $dir/missing.txt" "$("$cli" import --dir "$dir" 测试 "$dir/missing.txt" 2>&1)"
check "missing folder is named" "mireth-cli: $dir/nowhere/: No such file or directory" "$("$cli" list --dir "$dir/nowhere" 2>&1)"
check "missing or unreadable folder fails" "1 1" "$("$cli" list --dir "$dir/nowhere" 2>/dev/null; echo -n "$? "; "$cli" list --dir "$dir/src.txt" 2>/dev/null; echo $?)"
"$cli" export --dir "$dir" 测试 "$dir/out.txt" || fail=1
check "export bytes" "$(printf '<#BLOCK>\xc6\xd0\xc8\xf8\r\n<#NR>bodhisattva \xbe\xf5\xd3\xd0\xc7\xe9\r\n\r\nsecond\r\n\r\n<#BLOCK>\xc6\xd0\xcc\xe1\r\n<#NR>bodhi\r\n\r\n<#BLOCK>Dharma\r\n<#NR>Dharma == \xb7\xa8\r\nlaw\r\n\r\n<#BLOCK>\xb7\xa8\r\n<#NR>Dharma == \xb7\xa8\r\nlaw\r\n\r\n<#BLOCK><#NR>' | od -c)" "$(od -c < "$dir/out.txt")"
printf '<#BLOCK>菩萨<#NR>utf-8<#BLOCK>' > "$dir/utf8.txt"
"$cli" create --dir "$dir" 新 || fail=1
check "UTF-8 source" "文件导入完成
0" "$("$cli" import --dir "$dir" 新 "$dir/utf8.txt" 2>&1; echo "$?")"
sed -i 's/SELECTED=0/SELECTED=1/' "$dir/新/新.ini"
check "UTF-8 converted" "新${t}0${t}菩萨" "$("$cli" lookup --dir "$dir" --mode exact 菩萨 | grep 新)"
# GBK whose bytes also pass for UTF-8 stays GBK; the user may say otherwise.
printf '<#BLOCK>\xc9\xae\xd9\xa4<#NR>sangha<#BLOCK><#NR>' > "$dir/gbk-utf8.txt"
printf '<#BLOCK>caf\xc3\xa9<#NR>x<#BLOCK><#NR>' > "$dir/latin.txt"
"$cli" create --dir "$dir" 编码 || fail=1
sed -i 's/SELECTED=0/SELECTED=1/' "$dir/编码/编码.ini"
check "short GBK read as GBK" "文件导入完成
0" "$("$cli" import --dir "$dir" 编码 "$dir/gbk-utf8.txt" 2>&1; echo "$?")"
check "short GBK title" "编码${t}0${t}僧伽" "$("$cli" lookup --dir "$dir" --mode exact 僧伽 | grep 编码)"
check "encoding chosen" "0" "$("$cli" import --dir "$dir" --encoding utf-8 编码 "$dir/latin.txt" >/dev/null 2>&1; echo $?)"
check "chosen encoding converts" "编码${t}1${t}café" "$("$cli" lookup --dir "$dir" --mode exact café | grep 编码)"
"$cli" create --dir "$dir" 静 >&- || fail=1
check "import with its message lost" "0 1" "$("$cli" import --dir "$dir" 静 "$dir/utf8.txt" >&- 2>/dev/null; echo -n "$? "; "$cli" list --dir "$dir" | awk -F'\t' '$2 == "静" {print $5}')"
check "unknown encoding" "2" "$("$cli" import --dir "$dir" --encoding latin1 编码 "$dir/latin.txt" >/dev/null 2>&1; echo $?)"
check "encoding belongs to import" "2" "$("$cli" list --dir "$dir" --encoding gbk >/dev/null 2>&1; echo $?)"
# A title's line breaks, TABs and backslashes cannot break a line or a column.
printf '<#BLOCK>first\r\nsecond\tX\\y<#NR>x<#BLOCK><#NR>' > "$dir/ctl.txt"
"$cli" import --dir "$dir" 编码 "$dir/ctl.txt" >/dev/null 2>&1 || fail=1
check "control bytes escaped" '编码	2	first\r\nsecond\tX\\y' "$("$cli" lookup --dir "$dir" first | grep 编码)"
check "show escapes the title line" 'first\r\nsecond\tX\\y' "$("$cli" show --dir "$dir" 编码 2 | head -1)"
check "messages escape bytes that are not UTF-8" 'mireth-cli: no dictionary named a\xFFb\x01' \
  "$("$cli" show --dir "$dir" $'a\xffb\x01' 0 2>&1)"
printf '<#BLOCK>only one block' > "$dir/none.txt"
check "nothing imported" "文件导入完成
没有导入任何词条
1" "$("$cli" import --dir "$dir" 新 "$dir/none.txt" 2>&1; echo "$?")"
check "export onto the dictionary's own file" "1 4" "$("$cli" export --dir "$dir" 测试 "$dir/测试/测试.nr" 2>/dev/null; echo -n "$? "; "$cli" list --dir "$dir" | grep 测试 | cut -f5)"
check "parse: longest titles, byte offsets, a line per dictionary" "0${t}菩萨${t}新${t}0
0${t}菩萨${t}测试${t}0
6${t}法${t}测试${t}3
10${t}菩提${t}测试${t}1" "$("$cli" parse --dir "$dir" "菩萨说法，菩提。")"
check "parse: punctuation only" "0:" "$("$cli" parse --dir "$dir" "，。！" ; echo "$?:")"
check "parse: over the limit" "1" "$("$cli" parse --dir "$dir" "$(printf '%5001s' x)" 2>/dev/null; echo "$?")"
check "parse: traditional text finds simplified titles only with --variants" "0${t}菩萨${t}新${t}0
0${t}菩萨${t}测试${t}0
6${t}法${t}测试${t}3
---
6${t}法${t}测试${t}3" "$("$cli" parse --dir "$dir" --variants "菩薩說法"; echo ---; "$cli" parse --dir "$dir" "菩薩說法")"
# Characters GBK lacks: kept as glyph codes, found by themselves or their
# codes, given back as characters.
printf '<#BLOCK>𠀋佛<#NR>㐀 ☃ [U+4E00]<#BLOCK>' > "$dir/ext.txt"
"$cli" create --dir "$dir" 扩展 || fail=1
check "import keeps characters" "文件导入完成
3个GBK没有的字符已按[U+…]码保留
0" "$("$cli" import --dir "$dir" 扩展 "$dir/ext.txt" 2>&1; echo "$?")"
sed -i 's/SELECTED=0/SELECTED=1/' "$dir/扩展/扩展.ini"
check "show gives characters" "𠀋佛
----------------------------------------
㐀 ☃ 一" "$("$cli" show --dir "$dir" 扩展 0)"
check "lookup by the character and by its code" "扩展${t}0${t}𠀋佛
扩展${t}0${t}𠀋佛
扩展${t}0${t}𠀋佛" "$("$cli" lookup --dir "$dir" 𠀋佛; "$cli" lookup --dir "$dir" '[U+2000B]'; "$cli" lookup --dir "$dir" --fulltext ☃ | grep 扩展)"
"$cli" export --dir "$dir" --utf8 扩展 "$dir/ext-out.txt" || fail=1
check "UTF-8 export" "$(printf '\xef\xbb\xbf<#BLOCK>𠀋佛\r\n<#NR>㐀 ☃ [U+4E00]\r\n\r\n<#BLOCK><#NR>' | od -c)" "$(od -c < "$dir/ext-out.txt")"
# A table code mapped to a character in qz.ini counts as that character.
mkdir -p "$dir/qz" && printf '\xbf\xda*\xc0\xf5=U+20E95\r\n' > "$dir/qz/qz.ini"
printf '<#BLOCK>\xc0\xf5<#NR>[\xbf\xda*\xc0\xf5]<#BLOCK>' > "$dir/qz.txt"
"$cli" import --dir "$dir" 扩展 "$dir/qz.txt" >/dev/null 2>&1 || fail=1
check "mapped code shown and found as its character" "栗
----------------------------------------
𠺕
扩展${t}1${t}栗" "$("$cli" show --dir "$dir" 扩展 1; "$cli" lookup --dir "$dir" --fulltext 𠺕)"
check "--utf8 belongs to export" "2" "$("$cli" show --dir "$dir" --utf8 扩展 0 >/dev/null 2>&1; echo $?)"
# Exact and starts-with lookups keep title caches: they find what the scan
# finds, a dictionary written to since is never answered from an older
# cache, and a damaged or unwritable cache only means a scan.
"$cli" create --dir "$dir" 缓存 >/dev/null || fail=1
sed -i 's/SELECTED=0/SELECTED=1/' "$dir/缓存/缓存.ini"
printf '<#BLOCK>Bodhi<#NR>x<#BLOCK>bodhisattva<#NR>y<#BLOCK>' > "$dir/c1.txt"
"$cli" import --dir "$dir" 缓存 "$dir/c1.txt" >/dev/null 2>&1 || fail=1
sleep 0.2  # a dictionary written a moment ago is not cached yet
"$cli" lookup --dir "$dir" bodhi >/dev/null
check "title caches made" "yes" "$(ls "$XDG_CACHE_HOME"/mireth/titles-*.cache >/dev/null 2>&1 && echo yes)"
check "starts-with from the cache" "缓存${t}0${t}Bodhi
缓存${t}1${t}bodhisattva" "$("$cli" lookup --dir "$dir" BODHI | grep 缓存)"
check "exact from the cache" "缓存${t}0${t}Bodhi" "$("$cli" lookup --dir "$dir" --mode exact bodhi | grep 缓存)"
printf '<#BLOCK>bodhicitta<#NR>z<#BLOCK>' > "$dir/c2.txt"
"$cli" import --dir "$dir" 缓存 "$dir/c2.txt" >/dev/null 2>&1 || fail=1
check "an import is found at once" "缓存${t}0${t}Bodhi
缓存${t}1${t}bodhisattva
缓存${t}2${t}bodhicitta" "$("$cli" lookup --dir "$dir" bodhi | grep 缓存)"
for f in "$XDG_CACHE_HOME"/mireth/titles-*.cache; do printf 'damaged' > "$f"; done
check "damaged caches" "缓存${t}2${t}bodhicitta" "$("$cli" lookup --dir "$dir" bodhic | grep 缓存)"
check "a cache folder that cannot be made" "缓存${t}0${t}Bodhi" "$(XDG_CACHE_HOME="$dir/src.txt" "$cli" lookup --dir "$dir" --mode exact bodhi | grep 缓存)"
# Descriptors that cannot be written: the new dictionary would not be found
# at the next start, so create fails. A file-size limit stops the rewrite of
# an older descriptor padded past it (root ignores permissions); it needs one
# since its selection line is gone (unchanged ones are not rewritten).
mkdir "$dir/full"
"$cli" create --dir "$dir/full" 旧 >/dev/null || fail=1
sed -i '/^SELECTED=/d' "$dir/full/旧/旧.ini"
printf '[Padding]\r\nX=%01000d\r\n' 0 >> "$dir/full/旧/旧.ini"
check "create whose descriptors cannot be written fails" "1" "$( (trap '' XFSZ; ulimit -f 1; "$cli" create --dir "$dir/full" 新 2>/dev/null); echo $?)"
# A StarDict import that cannot write names why, as a tagged import does.
mkdir "$dir/sd"
"$cli" export --dir "$dir" 测试 "$dir/sd/t.ifo" >/dev/null 2>&1 || fail=1
"$cli" create --dir "$dir" 星 >/dev/null || fail=1
ln -sf /dev/null "$dir/星/星.nr"
check "StarDict import that cannot write" "1 mireth-cli: cannot append to the dictionary: $dir/星/星.nr: not a regular file" \
  "$("$cli" import --dir "$dir" 星 "$dir/sd/t.ifo" 2>"$dir/err" >/dev/null; echo -n "$? "; tail -1 "$dir/err")"
if [ $fail = 0 ]; then echo "cli: all checks passed"; fi
exit $fail
