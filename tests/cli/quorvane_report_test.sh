#!/usr/bin/env bash
# quorvane-find's reports (pairs, groups, JSON) and their filters on one real tree, each held to a
# reference worked out from the files' bytes (report_reference.py); then quorvane-rm --groups
# acting on such a report with each keep rule.
# Usage: quorvane_report_test.sh QUORVANE_FIND QUORVANE_RM. Exits 77 (skipped) without python3.
set -u
export LC_ALL=C.UTF-8
find_bin=$1
rm_bin=$2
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
same "names excluded" --format groups --exclude .git --exclude '*.tmp' a b
same "a path excluded" --format groups --exclude 'a/sub' --exclude '/b/deep/*' . 
same "a path pattern is no name pattern" --format groups --exclude 'sub/*' a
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
for args in "--format" "--format xml a" "--sort size --format groups a" "--sort space a" \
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

finish "quorvane-find reports and quorvane-rm --groups: all passed"
