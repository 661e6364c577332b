#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary DESTDIR, as a packager does, and checks what a desktop
# system will find there: the programs run and tell their version, the desktop entry and the
# metainfo pass the freedesktop validators and point at what was installed, the manual pages
# render without a warning, the icon exists at every size, in the size its folder names.
#
# Environment: BUILD_DIR, VERSION, APP_ID, PROGRAMS (space-separated), ICON_SIZES.
set -u
export LC_ALL=C.UTF-8
# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh" install-test
require_tools man desktop-file-validate appstreamcli gzip od

root=$work/root
prefix=/usr
if ! DESTDIR=$root cmake --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  die "cmake --install"
fi
usr=$root$prefix

# Programs: installed, executable, and each says its own name and the project's version.
for program in $PROGRAMS; do
  binary=$usr/bin/$program
  if [ ! -x "$binary" ]; then
    fail "$program: not installed as an executable in bin/"
    continue
  fi
  out=$(env -u DISPLAY "$binary" --version 2>&1)
  code=$?
  [ "$code" -eq 0 ] || fail "$program --version: exit code $code"
  [ "${out%%$'\n'*}" = "$program (Quorvane) $VERSION" ] ||
    fail "$program --version printed '$out', expected '$program (Quorvane) $VERSION' first"
  printf '%s\n' "$out" | grep -qF 'Lizenz GPLv3+: GNU GPL Version 3 oder neuer' ||
    fail "$program --version does not name the licence: $out"
done

# Manual pages: one per program, gzip'ed, rendered by man without a warning, and with the
# program's name in the NAME section and the version in the footer.
for program in $PROGRAMS; do
  page=$usr/share/man/man1/$program.1.gz
  if [ ! -f "$page" ]; then
    fail "$program: no manual page at share/man/man1/$program.1.gz"
    continue
  fi
  gzip -t "$page" || fail "$page: not a gzip file"
  MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err"
  code=$?
  [ "$code" -eq 0 ] || fail "man -l $program.1.gz: exit code $code"
  [ ! -s "$work/page.err" ] || fail "man -l $program.1.gz warns: $(cat "$work/page.err")"
  grep -Eq "^ *$program +- " "$work/page.txt" || fail "$program.1: NAME does not name $program"
  grep -q "Quorvane $VERSION" "$work/page.txt" || fail "$program.1: footer lacks 'Quorvane $VERSION'"
  for section in ÜBERSICHT BESCHREIBUNG RÜCKGABEWERT; do
    grep -q "^$section" "$work/page.txt" || fail "$program.1: no section $section"
  done
done

# The desktop entry: valid, in German, starts an installed program without a file argument,
# and names an icon that was installed.
desktop=$usr/share/applications/$APP_ID.desktop
if [ -f "$desktop" ]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate remarks: $out"
  value() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(value Exec)" = "quorvane" ] || fail "desktop entry: Exec=$(value Exec), expected quorvane"
  [ -x "$usr/bin/$(value Exec)" ] || fail "desktop entry: Exec names no installed program"
  [ "$(value Icon)" = "$APP_ID" ] || fail "desktop entry: Icon=$(value Icon), expected $APP_ID"
  [ "$(value GenericName)" = "Duplikatsuche" ] || fail "desktop entry: GenericName=$(value GenericName)"
  grep -q '^Comment=.*Dateien gleichen Inhalts' "$desktop" || fail "desktop entry: no German Comment"
  case ";$(value Categories)" in
    *";System;"*) ;;
    *) fail "desktop entry: Categories=$(value Categories) lacks System" ;;
  esac
else
  fail "no desktop entry at share/applications/$APP_ID.desktop"
fi

# The metainfo: valid without network, launches the installed desktop entry, names the
# programs, names the licence, and its newest release is this version.
metainfo=$usr/share/metainfo/$APP_ID.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 ||
    fail "appstreamcli validate --no-net: $(cat "$work/as.log")"
  grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
    fail "metainfo: launchable is not $APP_ID.desktop"
  newest=$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | sed 's/.*"\(.*\)"/\1/')
  [ "$newest" = "$VERSION" ] || fail "metainfo: newest release is '$newest', the program is $VERSION"
  grep -q '<summary>.*Dateien gleichen Inhalts' "$metainfo" || fail "metainfo: no German summary"
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
    fail "metainfo: the project licence is not GPL-3.0-or-later"
else
  fail "no metainfo at share/metainfo/$APP_ID.metainfo.xml"
fi

# The icon: the SVG, and a PNG at each size whose own width and height are that size.
svg=$usr/share/icons/hicolor/scalable/apps/$APP_ID.svg
[ -s "$svg" ] || fail "no icon at icons/hicolor/scalable/apps/$APP_ID.svg"
png_dimension() {  # png_dimension FILE OFFSET: a big-endian 32-bit number from the header
  od -An -tu1 -j "$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'
}
for size in $ICON_SIZES; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
  if [ ! -f "$png" ]; then
    fail "no icon at icons/hicolor/${size}x${size}/apps/$APP_ID.png"
    continue
  fi
  [ "$(od -An -c -j1 -N3 "$png" | tr -d ' ')" = "PNG" ] || fail "$png is not a PNG file"
  width=$(png_dimension "$png" 16)
  height=$(png_dimension "$png" 20)
  [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
    fail "${size}x${size} icon is ${width}x${height}"
done

# The Debian documents: the copyright, and the changelog whose newest entry is this version.
doc=$usr/share/doc/quorvane
[ -s "$doc/copyright" ] || fail "no share/doc/quorvane/copyright"
grep -qx 'License: GPL-3+' "$doc/copyright" || fail "copyright does not name GPL-3+"
if [ -f "$doc/changelog.gz" ]; then
  first=$(gzip -dc "$doc/changelog.gz" | head -1)
  [ "$first" = "${first#quorvane ($VERSION) }" ] &&
    fail "changelog.gz: newest entry '$first' is not version $VERSION"
else
  fail "no share/doc/quorvane/changelog.gz"
fi

finish "install checks passed"
