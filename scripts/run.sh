#!/usr/bin/env bash
# Starts the window when it is built and a display is there; otherwise shows
# a lookup in the demo dictionary from the terminal.
set -euo pipefail
bin=$1
if [ -x "$bin/mireth" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/mireth"
fi
echo "== dictionaries"
"$bin/mireth-cli" list
echo "== lookup 菩 (titles starting with it)"
"$bin/mireth-cli" lookup 菩
echo "== the first hit"
name=$("$bin/mireth-cli" lookup 菩 | head -n 1 | cut -f 1)
index=$("$bin/mireth-cli" lookup 菩 | head -n 1 | cut -f 2)
[ -n "$name" ] && "$bin/mireth-cli" show "$name" "$index"
