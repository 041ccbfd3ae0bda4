#!/usr/bin/env bash
# Drives mireth-cli end to end in a scratch folder: create, import, list,
# lookup, show, export, and the failures a script must be able to tell.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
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
# Descriptors that cannot be written: the new dictionary would not be found
# at the next start, so create fails. A file-size limit stops the rewrite of
# an older descriptor padded past it (root ignores permissions).
mkdir "$dir/full"
"$cli" create --dir "$dir/full" 旧 >/dev/null || fail=1
printf '[Padding]\r\nX=%01000d\r\n' 0 >> "$dir/full/旧/旧.ini"
check "create whose descriptors cannot be written fails" "1" "$( (trap '' XFSZ; ulimit -f 1; "$cli" create --dir "$dir/full" 新 2>/dev/null); echo $?)"
if [ $fail = 0 ]; then echo "cli: all checks passed"; fi
exit $fail
