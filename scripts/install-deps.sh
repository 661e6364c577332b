#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quorvane need.
# Packages already present are left alone; nothing is downloaded outside apt.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev libxcb1-dev libx11-dev
  libgtest-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core openbox wmctrl
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(jdupes fdupes rmlint rdfind time)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
