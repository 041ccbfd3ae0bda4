#!/usr/bin/env bash
# Checks the package `make deb` built: its desktop entry, its AppStream data
# and the package itself. Errors fail; warnings are shown.
set -euo pipefail
build=${1:-build}
deb=$(ls -t "$build"/mireth_*.deb | head -n 1)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
echo "== $deb"
dpkg-deb -I "$deb" | sed -n '/Package:/,$p'
echo "== relations"
# Qt's dialogs speak Chinese only with its translations; Wayland and the
# input methods are recommended.
dpkg-deb -f "$deb" Depends | grep -q 'qt6-translations-l10n' ||
  { echo "Depends lacks qt6-translations-l10n"; exit 1; }
for r in 'qt6-wayland' 'fcitx5-frontend-qt6 | ibus'; do
  dpkg-deb -f "$deb" Recommends | grep -qF "$r" || { echo "Recommends lacks $r"; exit 1; }
done
echo "== desktop-file-validate"
desktop-file-validate "$tmp"/usr/share/applications/*.desktop
echo "== appstreamcli validate"
appstreamcli validate --no-net --explain "$tmp"/usr/share/metainfo/*.metainfo.xml
echo "== lintian"
# Errors fail the check; warnings and notes are listed.
lintian --fail-on error --display-info "$deb"
echo "== all checks passed"
