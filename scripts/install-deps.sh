#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages Quorvane needs, from apt only; packages already present are
# left alone.
#
#   scripts/install-deps.sh            building and running the programs
#   scripts/install-deps.sh --package  ... and making the Debian package
#   scripts/install-deps.sh --test     ... and every test (GoogleTest, Xvfb, the package checkers)
#   scripts/install-deps.sh --bench    ... and the duplicate finders the benchmark runs against
set -euo pipefail

build_and_run=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxcb1-dev librsvg2-bin
  qt6-qpa-plugins qt6-translations-l10n
)
package=(dpkg-dev file)
tests=(
  clang-format libgtest-dev fuse3 libfuse3-dev bindfs
  libx11-dev xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core openbox wmctrl
  desktop-file-utils appstream man-db lintian python3
  btrfs-progs xfsprogs dosfstools fusefat gvfs gvfs-daemons libglib2.0-bin dbus dbus-x11
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi
)
# dbus-x11 as on most desktops: with it, an X program without a session bus starts one of its
# own and leaves it in ~/.dbus; the end-to-end tests run the program on a bus of their own, as a
# desktop session does, and show that nothing else writes there.
bench=(jdupes fdupes rmlint rdfind time)

packages=("${build_and_run[@]}")
case "${1:-}" in
  "") ;;
  --package) packages+=("${package[@]}") ;;
  --test) packages+=("${package[@]}" "${tests[@]}") ;;
  --bench) packages+=("${bench[@]}") ;;
  *) echo "install-deps.sh: unknown argument $1" >&2; exit 2 ;;
esac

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
