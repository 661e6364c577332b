#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the built quorvane-link and quorvane-rm --trash on small real trees: the hard link made
# (one inode, the duplicate's space freed), storage sharing refused where the file system cannot
# share, the move into the home trash with its info file, the German reasons on stderr and the
# exit codes. The endings on btrfs, XFS and FAT are the core tests' part.
# Usage: quorvane_link_test.sh PATH-TO-quorvane-link PATH-TO-quorvane-rm VERSION
set -u
export LC_ALL=C
link_bin=$1
rm_bin=$2
version=$3
# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh" link-test
export XDG_DATA_HOME=$work/data

expect_line() {  # expect_line WHAT LINE: exit 1, exactly this line on stderr, nothing on stdout
  expect_code 1 "$1"
  [ "$err" = "$2" ] || fail "$1: stderr was '$err', expected '$2'"
  [ -z "$out" ] || fail "$1: printed on stdout: $out"
}

inode() { stat -c %i "$1"; }

t=$work/t
fresh() {
  rm -rf "$t" "$XDG_DATA_HOME"
  mkdir -p "$t/d" "$t/k"
  printf 'same bytes' >"$t/d/x"
  printf 'same bytes' >"$t/k/x"
  chmod 0600 "$t/d/x"
  chmod 0644 "$t/k/x"
}

# A hard link: exit 0, no output, the duplicate's name now the original's file.
fresh
capture "$link_bin" "$t/d/x" "$t/k/x"
expect_code 0 "link of equal copies"
[ -z "$out$err" ] || fail "link: output '$out' '$err'"
[ "$(inode "$t/d/x")" = "$(inode "$t/k/x")" ] || fail "link: the two names are not one file"
[ "$(stat -c %h "$t/k/x")" = 2 ] || fail "link: the original has not two names"
[ "$(stat -c %a "$t/d/x")" = 644 ] || fail "link: the name does not show the original's mode"
[ "$(cat "$t/d/x")" = 'same bytes' ] || fail "link: the bytes changed"
find "$t" -name '.quorvane-*' | grep -q . && fail "link: left files aside"

# Linking them again: both paths are one file now.
capture "$link_bin" "$t/d/x" "$t/k/x"
expect_line "link of one file" \
  "quorvane-link: Die Datei wurde nicht ersetzt: $t/d/x: Beide Pfade führen zu derselben Datei."

# Refusals, with the file left as it was.
fresh
printf 'other byte' >"$t/k/x"
before=$(inode "$t/d/x")
capture "$link_bin" "$t/d/x" "$t/k/x"
expect_line "link of different files" \
  "quorvane-link: Die Datei wurde nicht ersetzt: $t/d/x: Die beiden Dateien sind nicht mehr gleich."
[ "$(inode "$t/d/x")" = "$before" ] || fail "different files: the duplicate was replaced"

fresh
rm "$t/k/x"
capture "$link_bin" "$t/d/x" "$t/k/x"
expect_line "link with the original gone" \
  "quorvane-link: Die Datei wurde nicht ersetzt: $t/d/x: Die Datei, die bleiben soll, ist nicht mehr vorhanden."

fresh
ln -s "$t/k/x" "$t/d/link"
capture "$link_bin" "$t/d/link" "$t/d/x"
expect_line "link of a symbolic link" \
  "quorvane-link: Die Datei wurde nicht ersetzt: $t/d/link: Die zu ersetzende Datei ist eine Verknüpfung; sie belegt keinen Speicher, der frei würde."

# Sharing where the file system cannot (the work folder's, unless it is btrfs or XFS).
fresh
case $(stat -f -c %T "$t") in
  btrfs | xfs) ;;
  *)
    before=$(inode "$t/d/x")
    capture "$link_bin" --share "$t/d/x" "$t/k/x"
    expect_line "share on $(stat -f -c %T "$t")" \
      "quorvane-link: Der Speicher wurde nicht geteilt: $t/d/x: Das Dateisystem kann keinen Speicher zwischen Dateien teilen."
    [ "$(inode "$t/d/x")" = "$before" ] && [ "$(cat "$t/d/x")" = 'same bytes' ] ||
      fail "share refused, but the duplicate changed"
    ;;
esac

# Relative paths and --escaped, as for quorvane-rm.
fresh
printf 'tab bytes' >"$t/d/a	b"
printf 'tab bytes' >"$t/k/a	b"
(cd "$t" && "$link_bin" --escaped -- 'd/a\tb' 'k/a\tb') >"$work/out" 2>"$work/err"
code=$?
err=$(cat "$work/err")
expect_code 0 "escaped relative paths"
[ "$(inode "$t/d/a	b")" = "$(inode "$t/k/a	b")" ] || fail "escaped relative paths: not linked"

# Wrong usage: exit 2 and the short usage; nothing changed.
fresh
before=$(inode "$t/d/x")
for args in "" "$t/d/x" "--bogus $t/d/x $t/k/x" "$t/d/x $t/k/x $t/k/x" "--trash $t/d/x $t/k/x"; do
  # shellcheck disable=SC2086
  capture "$link_bin" $args
  expect_code 2 "usage '$args'"
  printf '%s\n' "$err" | grep -q '^Aufruf: quorvane-link' || fail "usage '$args': no usage: $err"
done
[ "$(inode "$t/d/x")" = "$before" ] || fail "wrong usage changed a file"

capture "$link_bin" --help
expect_code 0 "--help"
printf '%s' "$out" | grep -q '^Aufruf: quorvane-link' || fail "--help says nothing: $out"
printf '%s' "$out" | grep -qF -- '--share' || fail "--help does not explain --share"
capture "$link_bin" --version
expect_code 0 "--version"
[ "${out%%$'\n'*}" = "quorvane-link (Quorvane) $version" ] ||
  fail "--version printed '$out', expected $version"
# Help and version on a full disk end in exit 1, as quorvane-find's do.
for program in "$link_bin" "$rm_bin"; do
  for option in --help --version; do
    "$program" "$option" >/dev/full 2>/dev/null
    code=$?
    expect_code 1 "$(basename "$program") $option into a full disk"
  done
done

# quorvane-rm --trash: into the home trash of $XDG_DATA_HOME (the work folder's file system),
# with an info file that says where it was and when.
fresh
capture "$rm_bin" --trash "$t/d/x" "$t/k/x"
expect_code 0 "trash of equal copies"
[ ! -e "$t/d/x" ] || fail "trash: the duplicate is still in its place"
[ "$(cat "$XDG_DATA_HOME/Trash/files/x" 2>/dev/null)" = 'same bytes' ] ||
  fail "trash: not in the trash's files/"
info=$XDG_DATA_HOME/Trash/info/x.trashinfo
[ "$(sed -n 1p "$info" 2>/dev/null)" = '[Trash Info]' ] || fail "trash: no info file"
grep -qx "Path=$t/d/x" "$info" 2>/dev/null || fail "trash: Path= is not the file's path: $(cat "$info")"
grep -Eqx 'DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}' "$info" 2>/dev/null ||
  fail "trash: no DeletionDate: $(cat "$info")"
[ "$(stat -c %a "$XDG_DATA_HOME/Trash")" = 700 ] || fail "trash: the trash folder is not 0700"

# A second file of the same name gets a name of its own in the trash.
printf 'same bytes' >"$t/d/x"
capture "$rm_bin" --trash "$t/d/x" "$t/k/x"
expect_code 0 "second trash of the same name"
[ -e "$XDG_DATA_HOME/Trash/files/x.2" ] && [ -e "$XDG_DATA_HOME/Trash/info/x.2.trashinfo" ] ||
  fail "second trash: not under x.2: $(ls "$XDG_DATA_HOME/Trash/files")"

fresh
printf 'other byte' >"$t/k/x"
capture "$rm_bin" --trash "$t/d/x" "$t/k/x"
expect_line "trash of different files" \
  "quorvane-rm: Die Datei wurde nicht in den Papierkorb verschoben: $t/d/x: Die beiden Dateien sind nicht mehr gleich."
[ -z "$(ls "$XDG_DATA_HOME/Trash/info" 2>/dev/null)" ] || fail "refused trash left an info file"

finish "quorvane-link and quorvane-rm --trash: all checks passed"
