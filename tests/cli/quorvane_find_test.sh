#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the built quorvane-find on small real trees and checks what it prints and returns.
# Usage: quorvane_find_test.sh PATH-TO-quorvane-find
set -u
export LC_ALL=C
find_bin=$1
# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh" cli-test
tested_program=$find_bin

# The tree of pairs. Each folder holds exactly one pair, with content of its own, so the pair's
# line is known up to the order of its two files, which follows the kernel's listing order.
tree=$work/tree
mkdir -p "$tree"
declare -a first_names=()
declare -a second_names=()
declare -a first_escaped=()
declare -a second_escaped=()
add_pair() {  # add_pair FOLDER NAME1 ESCAPED1 NAME2 ESCAPED2 (escaped forms of the full paths)
  mkdir -p "$tree/$1"
  printf 'content of pair %s\n' "$1" >"$tree/$1/$2"
  cp "$tree/$1/$2" "$tree/$1/$4"
  first_escaped+=("$3")
  second_escaped+=("$5")
}
tab=$(printf '\t')
nl=$(printf '\nx'); nl=${nl%x}
add_pair p1 "tab${tab}name" "$tree/p1/tab\\tname" plain1 "$tree/p1/plain1"
add_pair p2 "new${nl}line" "$tree/p2/new\\nline" "back\\slash" "$tree/p2/back\\\\slash"
add_pair p3 "$(printf 'ctl\001\033\177end')" "$tree/p3/ctl\\x01\\x1b\\x7fend" \
  "$(printf 'cr\rx')" "$tree/p3/cr\\x0dx"
# Valid UTF-8 stands as it is; a Latin-1 byte, which is no UTF-8, is written as an escape.
add_pair "folder${tab}tab" a "$tree/folder\\ttab/a" "$(printf 'gr\303\274n \344')" \
  "$tree/folder\\ttab/grün \\xe4"
add_pair p5 "with space" "$tree/p5/with space" other "$tree/p5/other"
# Files without a partner: another size, the same size but other bytes, empty files, and one
# file under three names (a hard link and a symbolic link), which is never its own copy.
printf 'lonely' >"$tree/lonely"
printf 'abcdef' >"$tree/lonely2"
: >"$tree/empty1"
: >"$tree/empty2"
printf 'x' >"$tree/single"
ln "$tree/single" "$tree/single-hardlink"
ln -s "$tree/single" "$tree/single-symlink"

before=$(find "$tree" | sort | md5sum)

run "$tree"
expect_code 0 "tree of pairs"
[ -z "$err" ] || fail "tree of pairs: unexpected stderr: $err"
lines=$(printf '%s' "$out" | grep -c '')
[ "$lines" -eq 5 ] || fail "tree of pairs: $lines lines, expected 5: $out"
for i in "${!first_escaped[@]}"; do
  a=${first_escaped[$i]}
  b=${second_escaped[$i]}
  if ! printf '%s' "$out" | grep -qxF -e "$a$tab$b" -e "$b$tab$a"; then
    fail "pair line missing: $a <TAB> $b; output was: $out"
  fi
done
[ "${out: -1}" = "$nl" ] || fail "output does not end with a newline"

# A trailing "/" and a relative folder give the same pairs; relative means the working folder.
run "$tree/"
expect_code 0 "trailing slash"
[ "$(printf '%s' "$out" | sort)" = "$(printf '%s' "$(cd / && "$find_bin" "$tree")" | sort)" ] ||
  fail "trailing slash changes the output"
rel_out=$(cd "$work" && "$find_bin" tree | sort)
[ "$rel_out" = "$(printf '%s' "$out" | sort)" ] || fail "relative folder: $rel_out"

# --stats: the counts on stderr, the pairs unchanged on stdout.
run --stats "$tree"
expect_code 0 "--stats"
[ "$(printf '%s' "$out" | grep -c '')" -eq 5 ] || fail "--stats changes stdout: $out"
files=$(find "$tree" ! -type d -printf . | wc -c)
printf '%s\n' "$err" | grep -qx "files: $files" || fail "--stats: no 'files: $files' in: $err"
printf '%s\n' "$err" | grep -qx 'pairs: 5' || fail "--stats: no 'pairs: 5' in: $err"
for key in 'size groups' 'bytes read' 'walk time' 'pairing time'; do
  printf '%s\n' "$err" | grep -q "^$key: [0-9]" || fail "--stats: no '$key' in: $err"
done

[ "$before" = "$(find "$tree" | sort | md5sum)" ] || fail "the runs changed the tree"

# No pairs: no output, exit 0.
mkdir -p "$work/none/sub"
printf 'a' >"$work/none/a"
printf 'bb' >"$work/none/sub/b"
run "$work/none"
expect_code 0 "tree without pairs"
[ -z "$out" ] || fail "tree without pairs printed: $out"
mkdir -p "$work/empty"
run "$work/empty"
expect_code 0 "empty folder"
[ -z "$out" ] || fail "empty folder printed: $out"

# Folders that cannot be listed, and wrong usage: exit 2, a message, nothing on stdout.
printf 'x' >"$work/a-file"
for bad in "$work/missing" "$work/a-file" ""; do
  run "$bad"
  expect_code 2 "folder '$bad'"
  [ -z "$out" ] || fail "folder '$bad' printed: $out"
  [ -n "$err" ] || fail "folder '$bad': no message"
done
run
expect_code 2 "no arguments"
run --bogus "$tree"
expect_code 2 "unknown option"
[ -z "$out" ] || fail "wrong usage printed: $out"
# One folder given twice (once through a trailing "/") is walked once.
run "$tree" "$tree/"
expect_code 0 "one folder twice"
[ "$(printf '%s' "$out" | grep -c '')" -eq 5 ] || fail "one folder twice: $out"

# "--" ends the options.
mkdir -p "$work/-dash"
cp "$tree/p5/other" "$work/-dash/x"
cp "$tree/p5/other" "$work/-dash/y"
out=$(cd "$work" && "$find_bin" -- -dash)
code=$?
expect_code 0 "-- -dash"
[ "$(printf '%s' "$out" | grep -c '')" -eq 1 ] || fail "-- -dash: $out"

run --help
expect_code 0 "--help"
printf '%s' "$out" | grep -q 'quorvane-find' || fail "--help says nothing"
printf '%s' "$out" | grep -qF '\x' || fail "--help does not explain the escapes"

# Standard output on a full disk: the help (longer than a stream's buffer), the version and the
# pairs all end in exit 1.
for args in --help --version "$tree"; do
  "$find_bin" "$args" >/dev/full 2>/dev/null
  code=$?
  expect_code 1 "$args into a full disk"
done

# German texts of system errors, and a start folder on a kernel file system.
run "$work/missing"
printf '%s' "$err" | grep -qF 'Datei oder Ordner nicht vorhanden' ||
  fail "missing folder: no German error text in: $err"
for kernel in /proc /sys; do
  run "$kernel"
  expect_code 2 "kernel file system $kernel"
  [ -z "$out" ] || fail "$kernel printed: $out"
  printf '%s' "$err" | grep -qF 'Dateisystem des Kernels' || fail "$kernel: message: $err"
done

# A vanished working folder: "." and any relative folder are errors, never another folder.
mkdir -p "$work/gone/tree"
cp "$tree/p5/other" "$work/gone/tree/x"
cp "$tree/p5/other" "$work/gone/tree/y"
for rel in . tree; do
  out=$(cd "$work/gone" && rm -rf "$work/gone" && "$find_bin" "$rel" 2>"$work/err")
  code=$?
  err=$(cat "$work/err")
  expect_code 2 "vanished working folder, '$rel'"
  [ -z "$out" ] || fail "vanished working folder, '$rel' printed: $out"
  printf '%s' "$err" | grep -qF 'Arbeitsordner' || fail "vanished working folder, '$rel': $err"
  mkdir -p "$work/gone/tree"
done

# What was left out, told: a folder the user may not list, a folder past the path limit (its
# folder text would pass 250 bytes), a folder that may be listed but not entered as the start
# folder. Run as an unprivileged user, so that the kernel enforces the permissions.
if [ "$(id -u)" -ne 0 ] || command -v setpriv >/dev/null; then
  chmod 755 "$work"
  left=$work/left
  mkdir -p "$left/locked/inner" "$left/open" "$left/no-search"
  printf 'same' >"$left/open/a"
  printf 'same' >"$left/open/b"
  printf 'same' >"$left/locked/inner/c"
  printf 'x' >"$left/no-search/d"
  long=$left/$(printf 'l%.0s' $(seq 1 $((251 - ${#left}))))
  mkdir -p "$long"
  printf 'same' >"$long/e"
  chmod 0 "$left/locked"
  chmod 444 "$left/no-search"
  run_as_user --stats "$left/open"
  expect_code 0 "unprivileged run without anything left out"
  grep -q Warnung "$work/err" && fail "warning without cause: $err"
  run_as_user --stats "$left"
  expect_code 0 "tree with folders left out"
  [ "$(grep -c '' "$work/out")" -eq 1 ] || fail "left-out tree: pairs: $(cat "$work/out")"
  warning=$(grep 'Warnung' "$work/err")
  [ "$(printf '%s\n' "$warning" | grep -c '')" -eq 1 ] || fail "not one warning line: $err"
  for part in '2 Ordner ohne Berechtigung' '1 Ordner mit zu langem Pfad'; do
    printf '%s' "$warning" | grep -qF "$part" || fail "warning without '$part': $warning"
  done
  for count in 'folders no permission: 2' 'folders path too long: 1' 'folders vanished: 0' \
    'folders kernel file system: 0' 'folders link already walked: 0' 'folders link loop: 0' \
    'folders other error: 0' 'files unreadable: 0' 'files changed: 0' 'files: 2' 'pairs: 1'; do
    printf '%s\n' "$err" | grep -qx "$count" || fail "--stats: no '$count' in: $err"
  done
  [ "$(tail -n 1 "$work/err")" != "$warning" ] || fail "warning after the counts: $err"
  run_as_user "$left/no-search"
  expect_code 2 "start folder without the search right"
  [ -s "$work/out" ] && fail "start folder without the search right printed: $(cat "$work/out")"
  printf '%s' "$err" | grep -qF 'Keine Berechtigung' || fail "no-search start folder: $err"
  chmod 755 "$left/locked" "$left/no-search"
else
  echo "SKIP: left-out folders: not root and no setpriv to become an unprivileged user" >&2
fi

# One content shared by 300 files in three folders: every two of them once (44,850 lines), the
# pairs of the first file found before all others, each line two different files.
mkdir -p "$work/copies/a" "$work/copies/b" "$work/copies/c"
for i in $(seq 1 100); do
  for d in a b c; do printf 'copy\n' >"$work/copies/$d/f$i"; done
done
"$find_bin" "$work/copies" >"$work/copies.out"
code=$?
expect_code 0 "300 copies"
[ "$(wc -l <"$work/copies.out")" -eq 44850 ] || fail "300 copies: $(wc -l <"$work/copies.out") lines"
awk -F '\t' '$1 == $2' "$work/copies.out" | grep -q . && fail "300 copies: a file paired with itself"
[ -z "$(awk -F '\t' '{ print ($1 < $2) ? $1 "\t" $2 : $2 "\t" $1 }' "$work/copies.out" | sort | uniq -d)" ] ||
  fail "300 copies: a pair printed twice"
first=$(head -n 1 "$work/copies.out" | cut -f 1)
[ "$(head -n 299 "$work/copies.out" | cut -f 1 | sort -u)" = "$first" ] ||
  fail "300 copies: the first file's pairs do not come first"

# A stop while the pairs are written (here megabytes of lines into a pipe whose reader sends
# SIGTERM, or SIGINT with job control, after its first 64 KiB) ends the program between lines:
# what reached the pipe is whole lines, each two paths of the tree.
mkfifo "$work/fifo"
set -m
for sig in TERM INT; do
  "$find_bin" "$work/copies" >"$work/fifo" &
  pid=$!
  { dd bs=65536 count=1 iflag=fullblock 2>/dev/null; kill -s $sig $pid; cat; } <"$work/fifo" >"$work/cut.out"
  wait $pid
  code=$?
  expect_code $([ $sig = INT ] && echo 130 || echo 143) "SIG$sig while writing"
  lines=$(wc -l <"$work/cut.out")
  [ "$lines" -lt 44850 ] || fail "SIG$sig while writing: not stopped ($lines lines)"
  [ "$(tail -c 1 "$work/cut.out" | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "SIG$sig while writing: the last line is cut: $(tail -c 80 "$work/cut.out")"
  grep -cvxE "$work/copies/[abc]/f[0-9]+"$'\t'"$work/copies/[abc]/f[0-9]+" "$work/cut.out" >/dev/null &&
    fail "SIG$sig while writing: lines that are not two paths: $(grep -vxE "$work/copies/[abc]/f[0-9]+"$'\t'"$work/copies/[abc]/f[0-9]+" "$work/cut.out" | head -3)"
done
set +m

# The class reports stop between classes: 4,000 classes of two files in a folder with a long
# name (megabytes of groups), stopped after the first 64 KiB, end with a whole class.
long=$work/classes/$(printf 'k%.0s' $(seq 1 180))
mkdir -p "$long"
for i in $(seq 1 4000); do
  printf 'class %s' "$i" >"$long/a$i"
  printf 'class %s' "$i" >"$long/b$i"
done
set -m
for format in groups json; do
  "$find_bin" --format $format "$work/classes" >"$work/fifo" &
  pid=$!
  { dd bs=65536 count=1 iflag=fullblock 2>/dev/null; kill -s TERM $pid; cat; } <"$work/fifo" >"$work/cut.out"
  wait $pid
  code=$?
  expect_code 143 "SIGTERM while writing $format"
  case $format in
    groups) classes=$(grep -c '^$' "$work/cut.out")
      [ "$(tail -c 2 "$work/cut.out" | od -An -c | tr -d ' ')" = '\n\n' ] ||
        fail "SIGTERM while writing groups: the last class is cut: $(tail -c 80 "$work/cut.out")"
      [ "$(grep -c . "$work/cut.out")" -eq $((2 * classes)) ] ||
        fail "SIGTERM while writing groups: not two paths per class" ;;
    json) classes=$(grep -c '' "$work/cut.out")
      grep -vqxE '\{"size": [0-9]+, "files": \["[^"]*/[ab][0-9]+", "[^"]*/[ab][0-9]+"\]\}' "$work/cut.out" &&
        fail "SIGTERM while writing json: a line cut: $(tail -c 80 "$work/cut.out")" ;;
  esac
  [ "$classes" -gt 0 ] && [ "$classes" -lt 4000 ] || fail "SIGTERM while writing $format: $classes classes"
done
set +m

# Memory that runs out ends the search with a message and exit code 3, never an abort. (The
# sanitizer's runtime cannot start under an address-space limit.)
if ! ldd "$find_bin" 2>/dev/null | grep -q asan && command -v prlimit >/dev/null; then
  mkdir -p "$work/many"
  for d in $(seq 1 40); do
    mkdir "$work/many/$d"
    (cd "$work/many/$d" && touch $(seq -f 'a-file-with-a-rather-long-name-%g' 1 1000))
  done
  prlimit --as=$((8 * 1024 * 1024)) "$find_bin" "$work/many" >"$work/out" 2>"$work/err"
  code=$?
  err=$(cat "$work/err")
  expect_code 3 "8 MiB of address space"
  [ "$err" = "quorvane-find: zu wenig Arbeitsspeicher, die Suche wurde abgebrochen" ] ||
    fail "8 MiB of address space: stderr: $err"
fi

finish "all checks passed"
