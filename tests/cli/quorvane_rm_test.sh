#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the built quorvane-rm on small real trees: what it deletes, what it keeps, its German
# reasons on stderr and its exit codes; and a script acting on the pairs quorvane-find prints.
# Usage: quorvane_rm_test.sh PATH-TO-quorvane-rm PATH-TO-quorvane-find VERSION
set -u
export LC_ALL=C
rm_bin=$1
find_bin=$2
version=$3
# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh" rm-test
tested_program=$rm_bin

expect_refusal() {  # expect_refusal WHAT DUPLICATE REASON: exit 1 and exactly this one line
  expect_code 1 "$1"
  local want="quorvane-rm: Die Datei wurde nicht gelöscht: $2: $3"
  [ "$err" = "$want" ] || fail "$1: stderr was '$err', expected '$want'"
  [ -z "$out" ] || fail "$1: printed on stdout: $out"
}

holds() {  # holds PATH CONTENT: the file is there with exactly this content
  [ -e "$1" ] && [ "$(cat "$1")" = "$2" ]
}

no_aside_names() {  # no_aside_names WHAT FOLDER
  if find "$2" -name '.quorvane-*' | grep -q .; then
    fail "$1: left files aside: $(find "$2" -name '.quorvane-*')"
  fi
}

t=$work/t
fresh() {
  chmod -R u+rwx "$t" 2>/dev/null
  rm -rf "$t"
  mkdir -p "$t/d" "$t/k"
  printf 'same bytes' >"$t/d/x"
  printf 'same bytes' >"$t/k/x"
}

# A deletion: exit 0, no output, the duplicate gone, the original as it was.
fresh
run "$t/d/x" "$t/k/x"
expect_code 0 "equal copies"
[ -z "$out$err" ] || fail "equal copies: output '$out' '$err'"
[ ! -e "$t/d/x" ] || fail "equal copies: the duplicate is still there"
holds "$t/k/x" 'same bytes' || fail "equal copies: the original changed"
no_aside_names "equal copies" "$t"

# Relative paths are taken from the working folder.
fresh
out=$(cd "$t" && "$rm_bin" d/x ./k/x 2>&1)
code=$?
expect_code 0 "relative paths"
[ ! -e "$t/d/x" ] || fail "relative paths: the duplicate is still there"

# A working folder that is gone: relative paths lead nowhere, and nothing is deleted elsewhere.
mkdir -p "$work/gone"
out=$(cd "$work/gone" && rmdir "$work/gone" && "$rm_bin" x y 2>&1)
code=$?
expect_code 1 "working folder gone"
[ "$out" = "quorvane-rm: Die Datei wurde nicht gelöscht: x: Der Arbeitsordner kann nicht bestimmt werden." ] ||
  fail "working folder gone: $out"

# Refusals: exit 1, the German reason, both files as they were.
fresh
printf 'same bytez' >"$t/k/x"
run "$t/d/x" "$t/k/x"
expect_refusal "different bytes" "$t/d/x" "Die beiden Dateien sind nicht mehr gleich."
holds "$t/d/x" 'same bytes' || fail "different bytes: the duplicate changed"

fresh
rm "$t/d/x"
run "$t/d/x" "$t/k/x"
expect_refusal "duplicate gone" "$t/d/x" "Die zu löschende Datei ist nicht mehr vorhanden."

fresh
rm "$t/k/x"
run "$t/d/x" "$t/k/x"
expect_refusal "original gone" "$t/d/x" "Die Datei, die bleiben soll, ist nicht mehr vorhanden."
holds "$t/d/x" 'same bytes' || fail "original gone: the duplicate was touched"

fresh
rm "$t/d/x"
ln "$t/k/x" "$t/d/x"
run "$t/d/x" "$t/k/x"
expect_refusal "hard link" "$t/d/x" "Beide Pfade führen zu derselben Datei."
holds "$t/k/x" 'same bytes' || fail "hard link: the file is gone"

fresh
rm "$t/k/x"
ln -s "$t/d/x" "$t/k/x"
run "$t/d/x" "$t/k/x"
expect_refusal "original links to the duplicate" "$t/d/x" "Beide Pfade führen zu derselben Datei."
holds "$t/d/x" 'same bytes' || fail "original links to the duplicate: the file is gone"

run "$t/k/x" "$t/k/x"
expect_refusal "one path twice" "$t/k/x" "Beide Pfade führen zu derselben Datei."

fresh
run "$t/d" "$t/k/x"
expect_refusal "a folder" "$t/d" "Die zu löschende Datei ist keine gewöhnliche Datei."
holds "$t/d/x" 'same bytes' || fail "a folder: its file was touched"

run "$t/d/x" "$t/k"
expect_refusal "original a folder" "$t/d/x" "Die Datei, die bleiben soll, ist keine gewöhnliche Datei."

# A folder the user may not write to; as root the run is made as nobody.
fresh
chmod 755 "$work" "$t"
chmod 644 "$t/d/x" "$t/k/x"
chmod 555 "$t/d"
run_as_user "$t/d/x" "$t/k/x"
expect_refusal "read-only folder" "$t/d/x" "Keine Berechtigung"
holds "$t/d/x" 'same bytes' || fail "read-only folder: the duplicate was touched"
no_aside_names "read-only folder" "$t"
chmod 755 "$t/d"

# Paths with bytes that need escapes in messages are written escaped.
fresh
run "$t/d/new
line" "$t/k/x"
expect_refusal "escaped path" "$t/d/new\\nline" "Die zu löschende Datei ist nicht mehr vorhanden."

# "--" ends the options, for a path that begins with "-".
fresh
cp "$t/d/x" "$t/-y"
out=$(cd "$t" && "$rm_bin" -- -y k/x 2>&1)
code=$?
expect_code 0 "-- -y"
[ ! -e "$t/-y" ] || fail "-- -y: not deleted"

# Wrong usage: exit 2, a message and the short usage, nothing deleted.
fresh
for args in "" "$t/d/x" "$t/d/x|$t/k/x|$t/k/x" "--bogus|$t/d/x|$t/k/x" \
  "--escaped|$t/d/x\\q|$t/k/x"; do
  IFS='|' read -r -a argv <<<"$args"
  run "${argv[@]}"
  expect_code 2 "usage '$args'"
  printf '%s\n' "$err" | grep -q '^Aufruf: quorvane-rm' || fail "usage '$args': no usage: $err"
  [ -z "$out" ] || fail "usage '$args': printed on stdout: $out"
done
holds "$t/d/x" 'same bytes' || fail "wrong usage deleted a file"

# A NUL cannot be part of a path: "\x00" is wrong usage, not a path cut short at it, which
# would name another file (here d/x itself).
fresh
for dup in "$t/d/x\\x00junk" "$t/d/x\\x00"; do
  run --escaped -- "$dup" "$t/k/x"
  expect_code 2 "NUL in '$dup'"
  printf '%s\n' "$err" | grep -qF 'Nullbyte' || fail "NUL in '$dup': message: $err"
  holds "$t/d/x" 'same bytes' || fail "NUL in '$dup': d/x was deleted"
done
run --escaped -- "$t/d/x" "$t/k/x\\x00"
expect_code 2 "NUL in the original"
holds "$t/d/x" 'same bytes' || fail "NUL in the original: d/x was deleted"

run --help
expect_code 0 "--help"
printf '%s' "$out" | grep -q '^Aufruf: quorvane-rm' || fail "--help says nothing: $out"
printf '%s' "$out" | grep -qF -- '--escaped' || fail "--help does not explain --escaped"
printf '%s' "$out" | grep -qF '.quorvane-' || fail "--help does not name the aside files"
run --version
expect_code 0 "--version"
[ "${out%%$'\n'*}" = "quorvane-rm (Quorvane) $version" ] ||
  fail "--version printed '$out', expected $version"
printf '%s\n' "$out" | grep -qF 'Lizenz GPLv3+' || fail "--version does not name the licence: $out"

# A script deletes the second file of every pair quorvane-find prints, names with a tab, a
# newline and a backslash included. Three copies give three pairs, and one of them then finds a
# file of its pair already gone and is refused, so one copy of every content stays.
tree=$work/tree
mkdir -p "$tree/a" "$tree/b"
tab=$(printf '\t')
printf 'first\n' >"$tree/a/tab${tab}name"
printf 'first\n' >"$tree/b/new
line"
printf 'second\n' >"$tree/a/back\\slash"
printf 'second\n' >"$tree/b/plain"
printf 'second\n' >"$tree/b/third"
refused=0
deleted=0
while IFS="$tab" read -r first second; do
  if "$rm_bin" --escaped -- "$second" "$first" 2>>"$work/script-err"; then
    deleted=$((deleted + 1))
  else
    refused=$((refused + 1))
  fi
done < <("$find_bin" "$tree")
[ "$deleted" -eq 3 ] || fail "script: $deleted deleted, expected 3 ($(cat "$work/script-err"))"
[ "$refused" -eq 1 ] || fail "script: $refused refused, expected 1"
grep -q 'ist nicht mehr vorhanden.' "$work/script-err" ||
  fail "script: the refusal was: $(cat "$work/script-err")"
left=$(find "$tree" -type f -printf . | wc -c)
[ "$left" -eq 2 ] || fail "script: $left files left, expected 2: $(find "$tree" -type f)"
[ "$(cat "$tree"/*/* | sort | tr '\n' ' ')" = "first second " ] ||
  fail "script: a content was lost: $(cat "$tree"/*/*)"
no_aside_names "script" "$tree"

finish "all checks passed"
