#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing
# (with --deb, also those that build and check the Debian package).
set -euo pipefail
pkgs=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      qt6-base-dev qt6-translations-l10n libgl-dev clang clang-format cmake-format libclang-rt-14-dev
      fonts-wqy-microhei fonts-hanazono xvfb xauth
      ghostscript librsvg2-bin libopencc-dev libopencc-data zlib1g-dev sdcv hyperfine python3)
# `make deb` also builds and checks the package.
if [ "${1:-}" = "--deb" ]; then
  pkgs+=(dpkg-dev desktop-file-utils appstream lintian)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
