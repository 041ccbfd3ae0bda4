#!/usr/bin/env bash
# The `runnable` target (what `make run` builds) must build the programs and
# the demo data and nothing of the tests or benchmarks.
# Usage: check_runnable.sh BUILD_DIR [NINJA]
set -euo pipefail
build=$1
ninja=${2:-ninja}
cmds=$("$ninja" -C "$build" -t commands runnable)
fail=0
for want in "bin/mireth-cli" "demo_data.stamp"; do
  grep -q -- "$want" <<<"$cmds" || { echo "runnable does not build $want"; fail=1; }
done
if grep -qE -- '-o [^ ]*_test( |$)|-o [^ ]*_bench( |$)|gtest|benchmark' <<<"$cmds"; then
  echo "runnable builds tests or benchmarks:"
  grep -oE -- '-o [^ ]*_(test|bench)( |$)' <<<"$cmds" | sort -u | head
  fail=1
fi
exit $fail
