#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build with CPack and checks it against the install
# rules: the file name, the control fields, dependencies on runtime packages only, exactly the
# files that `cmake --install` puts below /usr, owned by root with the usual modes; and lintian
# reports no error (its warnings and remarks are printed).
#
# Environment: BUILD_DIR, VERSION, PROGRAMS (space-separated).
set -u
export LC_ALL=C.UTF-8
# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh" package-test
require_tools cpack dpkg dpkg-deb lintian

if ! cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  die "cpack"
fi
arch=$(dpkg --print-architecture)
deb=$work/out/quorvane_${VERSION}_$arch.deb
if [ ! -f "$deb" ]; then
  die "no quorvane_${VERSION}_$arch.deb; made: $(ls "$work/out")"
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
case "$(field Maintainer)" in
  ?*" <"*@*">") ;;
  *) fail "Maintainer is not 'Name <address>': $(field Maintainer)" ;;
esac
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "Description has no long text"
[ -n "$(printf '%s\n' "$description" | head -1)" ] || fail "Description has no synopsis"

# Dependencies: the libraries dpkg-shlibdeps found, the Qt parts no library names, nothing for
# building or testing.
depends=$(field Depends)
names=$(printf '%s' "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g')
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 \
  qt6-qpa-plugins qt6-translations-l10n; do
  printf '%s\n' "$names" | grep -Fqx "$needed" || fail "Depends lacks $needed: $depends"
done
for name in $names; do
  case "$name" in
    *-dev | cmake | ninja-build | build-essential | libgtest* | googletest | xvfb | xauth | \
      xdotool | x11-utils | imagemagick | openbox | wmctrl | clang-format | lintian | \
      desktop-file-utils | appstream | librsvg2-bin)
      fail "Depends names a build or test package: $name" ;;
  esac
done

# Files: exactly what the install rules install with the prefix /usr.
DESTDIR=$work/root cmake --install "$BUILD_DIR" --prefix /usr >/dev/null 2>&1 ||
  fail "cmake --install into DESTDIR failed"
(cd "$work/root" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed"
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { print $6 }' "$work/contents" | sed 's|^\.||' | sort >"$work/packaged"
if ! diff -u "$work/installed" "$work/packaged" >"$work/files.diff"; then
  fail "package files differ from the install rules (- installed only, + packaged only):"
  cat "$work/files.diff" >&2
fi
for program in $PROGRAMS; do
  grep -qx "/usr/bin/$program" "$work/packaged" || fail "package lacks /usr/bin/$program"
  grep -qx "/usr/share/man/man1/$program.1.gz" "$work/packaged" ||
    fail "package lacks the manual page of $program"
done
# Owner root, programs 0755, everything else 0644, folders 0755.
while read -r mode owner _ _ _ path _; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$mode:$path" in
    d*) [ "$mode" = drwxr-xr-x ] || fail "folder $path has mode $mode" ;;
    *:./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "$path has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$path has mode $mode" ;;
  esac
done <"$work/contents"
# The programs are stripped: a package carries no debug sections.
mkdir -p "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
for program in $PROGRAMS; do
  if file "$work/unpacked/usr/bin/$program" | grep -q 'not stripped'; then
    fail "/usr/bin/$program is not stripped"
  fi
done

# lintian: no error. Warnings and remarks are printed for the record.
lintian --no-cfg --display-info "$deb" >"$work/lintian.log" 2>&1
grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/lintian: /'
if grep -q '^E:' "$work/lintian.log"; then
  fail "lintian reports errors"
fi

finish "package checks passed: $(basename "$deb"), Depends: $depends"
