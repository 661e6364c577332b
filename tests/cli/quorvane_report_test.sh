#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quorvane-find's reports (pairs, groups, JSON) and their filters on one real tree, each held to a
# reference worked out from the files' bytes (report_reference.py); then quorvane-rm --groups
# acting on such a report with each keep rule, and the other endings (--trash, quorvane-link
# --groups with and without --share).
# Usage: quorvane_report_test.sh QUORVANE_FIND QUORVANE_RM QUORVANE_LINK. Exits 77 (skipped)
# without python3.
set -u
export LC_ALL=C.UTF-8
find_bin=$1
rm_bin=$2
link_bin=$3
here=$(dirname "$0")
if ! command -v python3 >/dev/null; then
  echo "SKIP: python3 is not installed (the reference needs it)"
  exit 77
fi
# shellcheck source=../checks.sh
source "$here/../checks.sh" cli-report

tab=$'\t'
nl=$'\n'
bad=$(printf 'bad\377\376name')  # not UTF-8
# make_tree ROOT: classes of several sizes across a/, keep/ and b/ (copies of a's files), with
# .git and *.tmp copies, a hard link, and names with a TAB, a newline, a backslash and bytes
# that are not UTF-8.
make_tree() {
  local r=$1
  mkdir -p "$r/a/sub" "$r/a/.git/objects" "$r/keep" "$r/b/deep/er" "$r/a/dir${tab}tab"
  printf 'small' >"$r/a/s1"
  head -c 4096 /dev/urandom >"$r/a/block"
  head -c 5000 /dev/urandom >"$r/a/sub/odd"
  head -c 70000 /dev/urandom >"$r/a/large"
  printf 'unique' >"$r/a/unique"
  printf 'uniquf' >"$r/a/unique2"
  : >"$r/a/empty1"
  : >"$r/a/empty2"
  cp "$r/a/s1" "$r/a/sub/tab${tab}name"
  cp "$r/a/s1" "$r/keep/s1"
  cp "$r/a/block" "$r/a/new${nl}line"
  cp "$r/a/block" "$r/a/.git/objects/ob"
  cp "$r/a/large" "$r/a/dir${tab}tab/back\\slash"
  cp "$r/a/large" "$r/keep/large"
  cp "$r/a/sub/odd" "$r/a/$bad"
  cp "$r/a/sub/odd" "$r/a/x.tmp"
  ln "$r/a/block" "$r/a/block-hard"
  cp "$r/a/s1" "$r/b/s1"
  cp "$r/a/block" "$r/b/deep/block"
  cp "$r/a/sub/odd" "$r/b/deep/er/odd.tmp"
  cp "$r/a/large" "$r/b/large"
}
tree=$work/tree
make_tree "$tree"

# same WHAT ARGS...: quorvane-find ARGS and the reference print the same bytes.
same() {
  local what=$1
  shift
  "$find_bin" "$@" >"$work/got" 2>"$work/err" || fail "$what: exit code $? ($(cat "$work/err"))"
  python3 "$here/report_reference.py" "$@" >"$work/want"
  cmp -s "$work/got" "$work/want" ||
    fail "$what: output differs from the reference:$nl$(diff "$work/want" "$work/got" | head -20)"
}
cd "$tree" || exit 1
for format in pairs groups json; do
  same "$format" --format "$format" a
  same "$format, two folders" --format "$format" a b
  same "$format, overlapping folders" --format "$format" a/sub a keep a/
done
same "groups, sorted" --format groups --sort space a keep b
same "json, sorted" --format json --sort space b a
same "pairs, sorted" --sort space a keep b
same "names excluded" --format groups --exclude .git --exclude '*.tmp' a b
same "a path excluded" --format groups --exclude 'a/sub' --exclude '/b/deep/*' . 
same "a path pattern is no name pattern" --format groups --exclude 'sub/*' a
# A "/" at the end leaves out what the pattern without it does (no path ends in "/").
"$find_bin" --format groups . >"$work/all"
for case in ".git/|.git" "a/sub/|a/sub" "/b/deep//|/b/deep"; do
  "$find_bin" --format groups --exclude "${case#*|}" . >"$work/want"
  "$find_bin" --format groups --exclude "${case%|*}" . >"$work/got"
  cmp -s "$work/want" "$work/all" && fail "--exclude ${case#*|}: leaves out nothing"
  cmp -s "$work/want" "$work/got" || fail "--exclude ${case%|*}:$nl$(diff "$work/want" "$work/got")"
done
same "sizes" --format json --min-size 5 --max-size 5K a b
same "sizes in K" --format groups --min-size 1K a keep b
[ -s "$work/got" ] || fail "sizes in K: nothing found"
grep -q "a/s1" "$work/got" && fail "sizes in K: a 5-byte file was compared"
same "pairs, filtered" --exclude .git --min-size 4097 a b

# The classes as the reference sees them, for the checks below.
python3 "$here/report_reference.py" --format json a b >"$work/classes"
[ "$(grep -c '' "$work/classes")" -eq 4 ] || fail "the tree has not 4 classes: $(cat "$work/classes")"
grep -qF '\\t' "$work/classes" && grep -qF '\\n' "$work/classes" && grep -qF '\\\\' "$work/classes" &&
  grep -qF '\\xff\\xfe' "$work/classes" || fail "the tree lacks its odd names: $(cat "$work/classes")"
# JSON that any reader takes: one object per line, each path read back gives the file.
python3 - "$work/classes" <<'PY' || fail "the JSON lines do not read back as the files"
import json, sys, os
for line in open(sys.argv[1], encoding="utf-8"):
    cls = json.loads(line)
    for p in cls["files"]:
        raw = p.encode().decode("unicode_escape").encode("latin-1")
        assert os.path.getsize(raw) == cls["size"], p
PY
"$find_bin" --format json a b >"$work/got" && cmp -s "$work/got" "$work/classes" ||
  fail "json differs"
python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]' "$work/got" ||
  fail "quorvane-find wrote lines that are not JSON in UTF-8"

# --stats: the space the extra copies take.
for args in "a" "a b" "--exclude .git a keep b" "--min-size 1K a b"; do
  # shellcheck disable=SC2086
  "$find_bin" --stats --quiet $args >/dev/null 2>"$work/err"
  # shellcheck disable=SC2086
  want=$(python3 "$here/report_reference.py" --stats $args)
  grep -qxF "$want" "$work/err" || fail "--stats $args: no '$want' in: $(cat "$work/err")"
done

# Wrong usage: exit 2, nothing on standard output.
for args in "--format" "--format xml a" "--sort size --format groups a" \
  "--min-size 10X a" "--min-size K a" "--max-size 99999999999999999999 a" "--exclude= a" \
  "--min-size 1 --max-size"; do
  # shellcheck disable=SC2086
  "$find_bin" $args >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 2 ] || fail "'$args': exit code $code, expected 2"
  [ -s "$work/out" ] && fail "'$args': printed $(cat "$work/out")"
  grep -q '^Aufruf: quorvane-find' "$work/err" || fail "'$args': no usage line: $(cat "$work/err")"
done
cd / || exit 1

# --- Acting on a report: quorvane-rm --groups with each keep rule. ---
# doomed REPORT RULE: the files the rule acts on, escaped, one per line, worked out from the
# report and the files' times and paths alone.
doomed() {
  python3 - "$1" "$2" <<'PY'
import os, sys
sys.path.insert(0, os.environ["REFERENCE_DIR"])
from report_reference import escaped
def unescape(text):
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] != 0x5C:
            out.append(text[i]); i += 1; continue
        c = chr(text[i + 1])
        if c == "x":
            out.append(int(text[i + 2:i + 4], 16)); i += 4
        else:
            out.extend({"\\": b"\\", "t": b"\t", "n": b"\n"}[c]); i += 2
    return bytes(out)
classes, current = [], []
for line in open(sys.argv[1], "rb").read().split(b"\n"):
    if line:
        current.append(unescape(line))
    elif current:
        classes.append(current); current = []
rule = sys.argv[2]
for files in classes:
    keep = {0}
    if rule == "shortest":
        keep = {min(range(len(files)), key=lambda i: (len(files[i]), i))}
    elif rule in ("newest", "oldest"):
        sign = -1 if rule == "newest" else 1
        keep = {min(range(len(files)), key=lambda i: (sign * os.stat(files[i]).st_mtime_ns, i))}
    elif rule.startswith("in:"):
        folder = rule[3:].encode().rstrip(b"/") + b"/"
        keep = {i for i, f in enumerate(files) if f.startswith(folder)}
        if not keep:
            continue
    for i, f in enumerate(files):
        if i not in keep:
            sys.stdout.write(escaped(f) + "\n")
PY
}
export REFERENCE_DIR=$here
# contents ROOT: every content in the tree, once each.
contents() { find "$1" -type f ! -name report ! -name report.json -exec sha256sum {} + | cut -d' ' -f1 | sed 's/^\\//' | sort -u; }
# listing ROOT: every name with its inode, size and time: what must not change on a dry run.
listing() { find "$1" -printf '%p %i %s %T@\n' | sort; }
# fresh_tree: the tree anew, each file with a time of its own (in walk order), and its report.
fresh_tree() {
  chmod -R u+rwx "$tree" 2>/dev/null
  rm -rf "$tree"
  make_tree "$tree"
  local t=1600000000
  while IFS= read -r -d '' f; do
    t=$((t + 1000))
    touch -h -d "@$t" "$f"
  done < <(find "$tree" -type f -print0 | shuf -z --random-source=<(yes))
  (cd "$tree" && "$find_bin" --format groups a keep b >"$tree/report")
  all_contents=$(contents "$tree")
}
# groups WHAT ARGS...: quorvane-rm --groups ARGS; sets out, err, code.
groups() {
  local what=$1
  shift
  (cd "$tree" && "$rm_bin" "$@" >"$work/out" 2>"$work/err")
  code=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  [ "$(contents "$tree")" = "$all_contents" ] || fail "$what: a content is lost"
}
for rule in first newest oldest shortest "in:$tree/keep" in:./a/../keep/; do
  fresh_tree
  case $rule in in:*) want=$(doomed "$tree/report" "in:$tree/keep") ;; *) want=$(doomed "$tree/report" "$rule") ;; esac
  [ -n "$want" ] || fail "$rule: the reference acts on nothing"
  before=$(listing "$tree")
  groups "$rule, dry run" --groups report --keep "$rule" --dry-run
  [ "$out" = "$want" ] || fail "$rule, dry run: would act on$nl$out${nl}expected$nl$want"
  [ "$(listing "$tree")" = "$before" ] || fail "$rule, dry run: the tree changed"
  case $rule in
    in:*) expect_code 1 "$rule, dry run (a class without a file in keep/)"
      grep -qF 'keine Datei der Gruppe liegt im Ordner' <<<"$err" || fail "$rule: no message: $err" ;;
    *) expect_code 0 "$rule, dry run" ;;
  esac
  groups "$rule" --groups report --keep "$rule"
  case $rule in in:*) expect_code 1 "$rule" ;; *) expect_code 0 "$rule" ;; esac
  [ -z "$out" ] || fail "$rule: wrote on standard output: $out"
  count=$(grep -c '' <<<"$want")
  grep -qF "quorvane-rm: $count Dateien gelöscht, 0 verweigert" <<<"$err" || fail "$rule: count: $err"
  # Exactly the files of the dry run are gone, and every other file of the report is there.
  (cd "$tree" && "$find_bin" --format groups a keep b) >"$work/after"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    if grep -qxF -- "$line" <<<"$want"; then
      fail "$rule: still there: $line"
    fi
  done <"$work/after"
done
# The hard link of a deleted file keeps its content: the name was one of a file kept elsewhere.

# On a terminal a progress line shows on standard error, and is erased before the count; in a
# pipe (every run above) standard error holds the messages alone.
if command -v script >/dev/null; then
  fresh_tree
  SHELL=/bin/sh script -qfec "cd $(printf '%q' "$tree") && $(printf '%q' "$rm_bin") --groups report --keep first --dry-run >/dev/null; sleep 0.2" \
    "$work/typescript" >/dev/null </dev/null
  ts=$(cat "$work/typescript")
  grep -qF $'\r\e[KGruppe 1 von 4, 0 Dateien erledigt' <<<"$ts" || fail "no progress line: $(cat -v <<<"$ts")"
  after=${ts##*$'\r\e[K'}
  [[ "$after" != *Gruppe\ [0-9]* && "$after" == *"Dateien würden gelöscht"* ]] ||
    fail "the progress line was not erased before the count: $(cat -v <<<"$after")"
fi
grep -q 'Gruppe [0-9]* von' "$work/err" && fail "progress line in a pipe: $(cat "$work/err")"

# Equal times: newest and oldest keep the first file of each class.
fresh_tree
find "$tree" -type f -exec touch -h -d @1700000000 {} +
for rule in newest oldest; do
  groups "$rule, equal times" --groups report --keep "$rule" --dry-run
  [ "$out" = "$(doomed "$tree/report" first)" ] || fail "$rule, equal times: $out"
  [ "$(grep -c "Gleichstand nach der REGEL, es bleibt die zuerst genannte Datei" <<<"$err")" -eq 4 ] ||
    fail "$rule, equal times: the ties are not told: $err"
done

# A file changed after the report is refused by the guard and stays; a class whose kept file
# changed is left alone. Exit 1, both told.
fresh_tree
victim=$(sed -n 2p "$tree/report")   # the second file of the first class
first=$(sed -n 1p "$tree/report")
# Its first byte turned into another (a fixed byte would be the same one in 1 of 256 random trees).
python3 -c 'import sys
with open(sys.argv[1], "r+b") as f:
    b = f.read(1)
    f.seek(0)
    f.write(bytes([b[0] ^ 0xFF]))' "$(printf '%b' "${victim//\\x/\\x}")"
third_class_first=$(awk 'BEGIN{RS=""} NR==3 {split($0, l, "\n"); print l[1]}' "$tree/report")
kept_changed=$(printf '%b' "$third_class_first")
printf 'longer now' >>"$kept_changed"
all_contents=$(contents "$tree")
groups "changed files" --groups report --keep first
expect_code 1 "changed files"
grep -qF "Die Datei wurde nicht gelöscht: $victim: Die beiden Dateien sind nicht mehr gleich." <<<"$err" ||
  fail "changed file: no refusal for $victim: $err"
grep -qF "Die Gruppe bleibt, wie sie ist: $third_class_first: die Datei, die bleiben soll, hat sich" <<<"$err" ||
  fail "changed kept file: no message: $err"
[ -e "$(printf '%b' "$victim")" ] || fail "changed file: deleted"
grep -qF '1 verweigert, 1 Gruppe unverändert gelassen' <<<"$err" || fail "changed files: count: $err"

# The other endings act on the same files: --trash moves them into the home trash (of
# $XDG_DATA_HOME, on the work folder's file system), quorvane-link makes them hard links to the
# kept file.
export XDG_DATA_HOME=$work/data
fresh_tree
want=$(doomed "$tree/report" shortest)
groups "--trash" --groups report --keep shortest --trash
expect_code 0 "--trash"
grep -qF "$(grep -c '' <<<"$want") Dateien in den Papierkorb verschoben, 0 verweigert" <<<"$err" ||
  fail "--trash: count: $err"
[ "$(find "$XDG_DATA_HOME/Trash/files" -type f | wc -l)" -eq "$(grep -c '' <<<"$want")" ] ||
  fail "--trash: not every file is in the trash: $(ls "$XDG_DATA_HOME/Trash/files")"
[ "$(contents "$tree" | sort -u)" = "$all_contents" ] || fail "--trash: a content is lost"
fresh_tree
(cd "$tree" && "$link_bin" --groups report --keep first >"$work/out" 2>"$work/err")
code=$?
err=$(cat "$work/err")
expect_code 0 "quorvane-link --groups"
# Every file acted on is now a name of its class's first file. (A second name of a file acted
# on, such as a/block beside a/block-hard, keeps the old file: the report names each file once.)
python3 - "$tree/report" <<'PY' || fail "quorvane-link --groups: not every file is linked: $err"
import os, sys
sys.path.insert(0, os.environ["REFERENCE_DIR"])
classes = open(sys.argv[1], "rb").read().split(b"\n\n")
for c in classes:
    names = [n.decode("unicode_escape").encode("latin-1") for n in c.split(b"\n") if n]
    if names:
        first = os.stat(names[0]).st_ino
        assert all(os.stat(n).st_ino == first for n in names), names
PY
[ "$(contents "$tree")" = "$all_contents" ] || fail "quorvane-link --groups: a content is lost"
fresh_tree
(cd "$tree" && "$link_bin" --groups report --keep first --share --dry-run >"$work/out" 2>"$work/err")
code=$?
expect_code 0 "quorvane-link --share --dry-run"
[ "$(cat "$work/out")" = "$(doomed "$tree/report" first)" ] || fail "--share --dry-run: $(cat "$work/out")"

# in:ORDNER is about where a file lies, not how its path is spelt: a file of keep/ named
# through a link into it (the first path by which quorvane-find reached it, other/l/ before
# keep/), with "." and ".." steps, or through a bind mount of keep/, stays.
linked=$work/linked
mkdir -p "$linked/keep/sub" "$linked/other" "$linked/bound"
printf 'kept data' >"$linked/keep/x"
cp "$linked/keep/x" "$linked/keep/sub/w"
cp "$linked/keep/x" "$linked/keep/y"
cp "$linked/keep/x" "$linked/other/z"
ln -s ../keep/sub "$linked/other/l"
(cd "$linked" && "$find_bin" --format groups other keep >"$work/linked-report")
grep -qxF "$linked/other/l/w" "$work/linked-report" || fail "in: through a link: the report has no other/l/w"
printf '%s\n' "$linked/keep/x" "$linked/./keep/y" "$linked/other/../keep/y" "$linked/other/z" \
  >>"$work/linked-report"
if mount --bind "$linked/keep" "$linked/bound" 2>/dev/null; then
  cleanup_first="umount '$linked/bound'; $cleanup_first"
  printf '\n%s\n%s\n' "$linked/keep/x" "$linked/bound/y" >>"$work/linked-report"
fi
capture "$rm_bin" --groups "$work/linked-report" --keep "in:$linked/keep" --dry-run
# other/z is in two classes: listed once, and told as refused the second time.
[ "$out" = "$linked/other/z$nl" ] || fail "in: through a link or a mount: would act on:$nl$out"
grep -qF "$linked/other/z: Die Datei ist im Bericht mehr als einmal genannt" <<<"$err" ||
  fail "in: a file in two classes: not told as named twice: $err"
capture "$rm_bin" --groups "$work/linked-report" --keep "in:$linked/keep"
for f in keep/x keep/y keep/sub/w; do
  [ -e "$linked/$f" ] || fail "in: through a link or a mount: $f was deleted ($err)"
done
[ -e "$linked/other/z" ] && fail "in: through a link or a mount: other/z is still there ($err)"

# A file of keep/ that the report names by a link to it from outside (the one path by which a
# search of out/ reached it) lies in keep/ all the same: it stays, and the other copy goes against it, rather
# than the class being left alone for want of a file there. A link inside keep/ to a file
# outside, named through a folder link into keep/, is a name in keep/: it stays, and the copy
# outside goes against it.
filelink=$work/filelink
mkdir -p "$filelink/keep/sub" "$filelink/out" "$filelink/far"
printf 'only in keep' >"$filelink/keep/only"
cp "$filelink/keep/only" "$filelink/out/copy"
ln -s ../keep/only "$filelink/out/to-keep"
printf 'far away' >"$filelink/far/t"
cp "$filelink/far/t" "$filelink/out/far-copy"
ln -s ../../far/t "$filelink/keep/sub/to-far"
ln -s ../keep/sub "$filelink/out/sub-link"
(cd "$filelink" && "$find_bin" --format groups out >"$work/filelink-report")
grep -qxF "$filelink/out/to-keep" "$work/filelink-report" &&
  grep -qxF "$filelink/out/sub-link/to-far" "$work/filelink-report" ||
  fail "in: through a link to a file: the report names neither link: $(cat "$work/filelink-report")"
capture "$rm_bin" --groups "$work/filelink-report" --keep "in:$filelink/keep" --dry-run
expect_code 0 "in: through a link to a file, dry run ($err)"
[ "$(printf %s "$out" | sort)" = "$(printf '%s\n' "$filelink/out/copy" "$filelink/out/far-copy" | sort)" ] ||
  fail "in: through a link to a file: would act on:$nl$out"
capture "$rm_bin" --groups "$work/filelink-report" --keep "in:$filelink/keep"
[ ! -e "$filelink/out/copy" ] && [ ! -e "$filelink/out/far-copy" ] && [ -L "$filelink/out/to-keep" ] &&
  [ -e "$filelink/keep/only" ] && [ -L "$filelink/keep/sub/to-far" ] && [ -e "$filelink/far/t" ] ||
  fail "in: through a link to a file: $(find "$filelink"), $err"

# A file that the walk reaches first through a link to it (links/lib.so before real/lib.so.1) is
# named in the reports by its own path: acting on the link would delete a name, free nothing and
# leave the copy, and the count would still say it was deleted.
libs=$work/libs
mkdir -p "$libs/links" "$libs/real" "$libs/backup"
head -c 3000 /dev/urandom >"$libs/real/lib.so.1"
ln -s ../real/lib.so.1 "$libs/links/lib.so"
cp "$libs/real/lib.so.1" "$libs/backup/lib.so.1"
for format in groups json; do
  (cd "$libs" && "$find_bin" --format "$format" links real backup >"$work/libs-$format")
  grep -qF "$libs/links/lib.so" "$work/libs-$format" &&
    fail "$format: a file is named by a link to it: $(cat "$work/libs-$format")"
  grep -qF "$libs/real/lib.so.1" "$work/libs-$format" ||
    fail "$format: the file lacks its own path: $(cat "$work/libs-$format")"
done
capture "$rm_bin" --groups "$work/libs-groups" --keep "in:$libs/backup"
expect_code 0 "a file reached through a link ($err)"
[ -L "$libs/links/lib.so" ] && [ ! -e "$libs/real/lib.so.1" ] && [ -e "$libs/backup/lib.so.1" ] ||
  fail "a file reached through a link: the copy is not what went: $(ls -lR "$libs"), $err"

# A file the search reached only through a link (its target lies outside the folders searched)
# is named by the link. The link is not acted on: deleting it frees nothing and leaves the copy
# it leads to, so it is refused as quorvane-link refuses it, and a dry run does not list it.
solo=$work/solo
mkdir -p "$solo/in" "$solo/far"
printf 'reached by a link' >"$solo/far/t"
cp "$solo/far/t" "$solo/in/c"
ln -s ../far/t "$solo/in/link-to-far-away"
(cd "$solo" && "$find_bin" --format groups in >"$work/solo-report")
grep -qxF "$solo/in/link-to-far-away" "$work/solo-report" || fail "a link alone: not in $(cat "$work/solo-report")"
for dry in --dry-run ""; do
  # shellcheck disable=SC2086
  capture "$rm_bin" --groups "$work/solo-report" --keep shortest $dry
  expect_code 1 "a link alone $dry"
  [ -z "$out" ] || fail "a link alone $dry: would act on $out"
  grep -qF "$solo/in/link-to-far-away: Die zu löschende Datei ist eine Verknüpfung" <<<"$err" ||
    fail "a link alone $dry: not refused: $err"
  grep -qF ", 1 verweigert" <<<"$err" || fail "a link alone $dry: count: $err"
  [ -L "$solo/in/link-to-far-away" ] && [ -e "$solo/in/c" ] || fail "a link alone $dry: $(ls -l "$solo/in")"
done

# Other names of the kept file in its class (a hard link, a link to it, its path spelt again)
# are the kept file: not listed by a dry run, not acted on, no refusal.
names=$work/names
mkdir -p "$names"
printf 'one file' >"$names/k"
ln "$names/k" "$names/hard"
ln -s k "$names/soft"
cp "$names/k" "$names/copy"
printf '%s\n' "$names/k" "$names/hard" "$names/soft" "$names//k" "$names/copy" >"$work/names-report"
capture "$rm_bin" --groups "$work/names-report" --keep first --dry-run
[ "$out" = "$names/copy$nl" ] || fail "names of the kept file, dry run: would act on:$nl$out"
grep -qF "1 Datei würde gelöscht, 0 verweigert" <<<"$err" || fail "one file, dry run: count: $err"
capture "$rm_bin" --groups "$work/names-report" --keep first
expect_code 0 "names of the kept file"
grep -qF "1 Datei gelöscht, 0 verweigert" <<<"$err" || fail "one file: count: $err"
[ -e "$names/k" ] && [ -e "$names/hard" ] && [ -L "$names/soft" ] && [ ! -e "$names/copy" ] ||
  fail "names of the kept file: $(ls "$names"), $err"
cp "$names/k" "$names/copy"
for args in "" --share; do
  # shellcheck disable=SC2086
  capture "$link_bin" --groups "$work/names-report" --keep first --dry-run $args
  grep -qE "1 Datei würde (durch einen harten Link ersetzt|den Speicher teilen), 0 verweigert" <<<"$err" ||
    fail "one file, quorvane-link --dry-run $args: count: $err"
done

# A JSON report is acted on as its groups report is; its sizes keep a file that grew since from
# being the one kept.
fresh_tree
(cd "$tree" && "$find_bin" --format json a keep b >"$tree/report.json")
for rule in first shortest "in:$tree/keep"; do
  groups "json, $rule, dry run" --groups report --keep "$rule" --dry-run
  want=$out
  groups "json, $rule, dry run" --groups report.json --keep "$rule" --dry-run
  [ "$out" = "$want" ] || fail "json, $rule: would act on$nl$out${nl}not as the groups report:$nl$want"
done
grown=$(printf '%b' "$(sed -n 1p "$tree/report")")
printf 'more' >>"$grown"
all_contents=$(contents "$tree")
groups "json, a kept file grew" --groups report.json --keep first --dry-run
expect_code 1 "json, a kept file grew"
grep -qF "$(sed -n 1p "$tree/report"): Die beiden Dateien sind nicht mehr gleich" <<<"$err" ||
  fail "json, a kept file grew: not refused: $err"
groups "json, a kept file grew" --groups report.json --keep first
grep -qF ", 1 verweigert, 0 Gruppen unverändert" <<<"$err" || fail "json, a kept file grew: count: $err"
[ -e "$grown" ] || fail "json: the file that grew is gone"

# A backup inside the folder to keep: in:Bilder keeps every copy, not-in:Bilder/Sicherung takes
# exactly the copies in Sicherung (found first or not, renamed or not) and keeps every original.
photos=$work/photos
mkdir -p "$photos/Bilder/2019" "$photos/Bilder/Sicherung/2019" "$photos/Bilder/Sicherung/alt"
for i in 1 2 3 4; do
  head -c $((1000 + i)) /dev/urandom >"$photos/Bilder/2019/IMG_$i.JPG"
done
cp "$photos/Bilder/2019/IMG_1.JPG" "$photos/Bilder/Sicherung/2019/IMG_1.JPG"
cp "$photos/Bilder/2019/IMG_2.JPG" "$photos/Bilder/Sicherung/2019/IMG_2 (1).JPG"
cp "$photos/Bilder/2019/IMG_3.JPG" "$photos/Bilder/Sicherung/alt/a.jpg"
cp "$photos/Bilder/2019/IMG_3.JPG" "$photos/Bilder/Sicherung/alt/b.jpg"
# A class found in Sicherung first, and one with its copies only there.
(cd "$photos" && "$find_bin" --format groups Bilder/Sicherung Bilder >"$work/photos-report")
cp "$photos/Bilder/Sicherung/alt/a.jpg" "$photos/Bilder/Sicherung/alt/c.jpg"
printf '%s\n%s\n\n' "$photos/Bilder/Sicherung/alt/a.jpg" "$photos/Bilder/Sicherung/alt/c.jpg" \
  >>"$work/photos-report"
capture "$rm_bin" --groups "$work/photos-report" --keep "in:$photos/Bilder" --dry-run
expect_code 0 "in: a folder that holds the backup, dry run"
[ -z "$out" ] || fail "in: a folder that holds the backup: would act on $out"
copies=$(printf '%s\n' "$photos/Bilder/Sicherung/2019/IMG_1.JPG" "$photos/Bilder/Sicherung/2019/IMG_2 (1).JPG" \
  "$photos/Bilder/Sicherung/alt/a.jpg" "$photos/Bilder/Sicherung/alt/b.jpg" | sort)
before=$(listing "$photos")
(cd "$photos/Bilder" && "$rm_bin" --groups "$work/photos-report" --keep not-in:Sicherung/ --dry-run \
  >"$work/out" 2>"$work/err")
code=$?
err=$(cat "$work/err")
expect_code 1 "not-in: dry run (a class whose every file is in Sicherung)"
[ "$(sort "$work/out")" = "$copies" ] || fail "not-in: would act on:$nl$(cat "$work/out")${nl}expected$nl$copies"
grep -qF "Die Gruppe bleibt, wie sie ist: $photos/Bilder/Sicherung/alt/a.jpg: keine Datei der Gruppe liegt außerhalb" <<<"$err" ||
  fail "not-in: the class inside alone is not told: $err"
[ "$(listing "$photos")" = "$before" ] || fail "not-in, dry run: the tree changed"
# Two folders of one rule: --keep not-in: twice; two different rules are wrong usage.
capture "$rm_bin" --groups "$work/photos-report" --keep "not-in:$photos/Bilder/Sicherung/2019" \
  --keep "not-in:$photos/Bilder/Sicherung/alt" --dry-run
expect_code 1 "not-in twice"
[ "$(sort <<<"${out%"$nl"}")" = "$copies" ] || fail "not-in twice: would act on:$nl$out"
capture "$rm_bin" --groups "$work/photos-report" --keep "not-in:$photos/Bilder/Sicherung" --trash
expect_code 1 "not-in"
grep -qF "4 Dateien in den Papierkorb verschoben, 0 verweigert, 1 Gruppe unverändert gelassen" <<<"$err" ||
  fail "not-in: count: $err"
for i in 1 2 3 4; do
  [ -f "$photos/Bilder/2019/IMG_$i.JPG" ] || fail "not-in: an original went: IMG_$i.JPG"
done
[ "$(find "$photos/Bilder/Sicherung" -type f | sort)" = "$photos/Bilder/Sicherung/alt/c.jpg" ] ||
  fail "not-in: left in Sicherung: $(find "$photos/Bilder/Sicherung" -type f)"
capture "$rm_bin" --groups "$work/photos-report" --keep first --keep "in:$photos" --dry-run
expect_code 2 "two rules"

# A dry run lists only what the real run would try: a path that is gone, a folder, a pipe, a file
# of another size and one listed twice are told as refused, each with its reason, by both runs.
odd=$work/odd
mkdir -p "$odd/dir"
printf 'same bytes' >"$odd/k"
printf 'same bytes' >"$odd/c"
printf 'same bytes, longer' >"$odd/big"
mkfifo "$odd/fifo"
printf '%s\n' "$odd/k" "$odd/gone" "$odd/dir" "$odd/fifo" "$odd/big" "$odd/c" "$odd/c" >"$work/odd-report"
for dry in --dry-run ""; do
  # shellcheck disable=SC2086
  capture "$rm_bin" --groups "$work/odd-report" --keep first $dry
  expect_code 1 "refused ahead $dry"
  if [ -n "$dry" ]; then
    [ "$out" = "$odd/c$nl" ] || fail "refused ahead, dry run: would act on:$nl$out"
  fi
  for told in "gone: Die zu löschende Datei ist nicht mehr vorhanden" \
    "dir: Die zu löschende Datei ist keine gewöhnliche Datei" "fifo: Die zu löschende Datei ist keine gewöhnliche Datei" \
    "big: Die beiden Dateien sind nicht mehr gleich" "c: Die Datei ist im Bericht mehr als einmal genannt"; do
    grep -qF "$odd/$told" <<<"$err" || fail "refused ahead $dry: not told: $told: $err"
  done
  grep -qF "1 Datei $([ -n "$dry" ] && echo "würde gelöscht" || echo gelöscht), 5 verweigert" <<<"$err" ||
    fail "refused ahead $dry: count: $err"
done
[ -e "$odd/k" ] && [ ! -e "$odd/c" ] && [ -e "$odd/big" ] && [ -p "$odd/fifo" ] && [ -d "$odd/dir" ] ||
  fail "refused ahead: $(ls -l "$odd")"

# Equal times: the dry run tells that the first file stays by the tie.
capture "$rm_bin" --groups "$work/photos-report" --keep first --dry-run
grep -q "Gleichstand" <<<"$err" && fail "first: a tie told: $err"

# Reports that cannot be read: exit 2 and nothing done.
fresh_tree
before=$(listing "$tree")
printf '%s\n%s\\x00\n' "$tree/a/s1" "$tree/keep/s1" >"$work/nul-report"
printf '%s\t%s\n' "$tree/a/s1" "$tree/keep/s1" >"$work/pairs-report"
printf '%s\n%s\\q\n' "$tree/a/s1" "$tree/keep/s1" >"$work/bad-report"
for report in nul-report pairs-report bad-report missing-report; do
  groups "$report" --groups "$work/$report" --keep first
  expect_code 2 "$report"
  [ "$(listing "$tree")" = "$before" ] || fail "$report: the tree changed"
done
groups "standard input" --groups - --keep first <"$work/nul-report"
expect_code 2 "NUL on standard input"
for args in "--groups report" "--keep first" "--groups report --keep last" \
  "--groups report --keep in:" "--groups report --keep first extra" "--groups report --keep first --bogus"; do
  # shellcheck disable=SC2086
  groups "usage '$args'" $args
  expect_code 2 "usage '$args'"
done
[ "$(listing "$tree")" = "$before" ] || fail "wrong usage changed the tree"

finish "quorvane-find reports and quorvane-rm --groups: all passed"
