#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quorvane-find on a slow tree (a FUSE mirror that waits in every request): the progress line
# on a terminal (under script), none in a pipe or with --quiet, and Ctrl-C or SIGTERM during
# the search: a prompt end with 130 or 143 and nothing written.
# Usage: progress_and_signals_test.sh QUORVANE_FIND SLOW_FS. Exits 77 (skipped) when FUSE
# file systems cannot be mounted here.
set -u
export LC_ALL=C.UTF-8
find_bin=$1
SLOW_FS=$2
# shellcheck source=../slow_fs/slow_tree.sh
source "$(dirname "$0")/../slow_fs/slow_tree.sh"
# shellcheck source=../checks.sh
source "$(dirname "$0")/../checks.sh" cli-progress
cleanup_first=unmount_slow

make_pair_tree "$work/tree" 40 10
if ! mount_slow "$work/tree" "$work/slow" 500; then
  echo "SKIP: no FUSE file system can be mounted here"
  exit 77
fi
slow=$work/slow

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# on_terminal TYPESCRIPT ARGS...: runs quorvane-find ARGS with standard output and error on a
# terminal (script), leaves everything it wrote there in TYPESCRIPT, and returns its exit code.
# script ends 10 ms after its child and drops what the kernel had not yet passed on to it by
# then, on a loaded machine the last lines. So its child is a shell that writes a mark after
# the program and ends only once the mark has reached the typescript; all bytes before it have.
# The mark is put together by printf, so that the command line in the typescript's header does
# not hold it.
on_terminal() {
  local typescript=$1 mark="END-QUORVANE" go="$work/go" raw="$work/raw"
  shift
  rm -f "$go" "$raw"
  mkfifo "$go"
  SHELL=/bin/sh script -qfec "$(printf '%q ' "$find_bin" "$@"); printf '%s-%s %s\n' ${mark%-*} ${mark#*-} \$?; read -r _ <$go" \
    "$raw" >/dev/null </dev/null &
  local script_pid=$! deadline=$((SECONDS + 60))
  until grep -q "$mark [0-9]" "$raw" 2>/dev/null; do
    kill -0 "$script_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.05
  done
  if grep -q "$mark [0-9]" "$raw" 2>/dev/null; then
    echo >"$go"
  else
    kill "$script_pid" 2>/dev/null
  fi
  wait "$script_pid"
  local code out
  code=$(sed -n "s/.*$mark \([0-9]*\).*/\1/p" "$raw")
  out=$(cat "$raw")
  printf '%s' "${out%"$mark"*}" >"$typescript"
  return "${code:-255}"
}

# On a terminal: the line, rewritten in place, erased before the pairs are written.
start=$(now_ms)
on_terminal "$work/typescript" "$slow"
code=$?
took_ms=$(($(now_ms) - start))
[ "$code" -eq 0 ] || fail "under script: exit code $code"
ts=$(cat "$work/typescript")
grep -q 'Suche: [0-9.]* Dateien in [0-9.]* Ordnern' <<<"$ts" || fail "no progress line: $ts"
erase=$'\r\e[K'
# Everything after the last erase holds the pairs only: the line is gone.
after=${ts##*"$erase"}
[[ "$after" != *Suche:* && "$after" != *Vergleich:* ]] || fail "the line was not erased: $after"
pairs_after=$(grep -c "^$slow/d[0-9]*/pair-[ab]"$'\t' <<<"$after")
pairs_all=$(grep -c "$slow/d[0-9]*/pair-[ab]"$'\t' "$work/typescript")
[ "$pairs_after" -eq 40 ] && [ "$pairs_all" -eq 40 ] ||
  fail "expected 40 pair lines, all after the erased line: $pairs_all in all, $pairs_after after; $(cat -v "$work/typescript")"
draws=$(grep -o $'\r' <<<"${ts%"$after"}" | wc -l)
[ "$draws" -le $((took_ms / 100 + 3)) ] || fail "$draws draws in $took_ms ms: more than ten a second"
[ "$draws" -ge 2 ] || fail "only $draws draws in $took_ms ms"
echo "terminal: $draws draws in $took_ms ms"

# --quiet: no line on the terminal either.
on_terminal "$work/typescript" --quiet "$slow" || fail "--quiet: exit code $?"
grep -q 'Suche:' "$work/typescript" && fail "--quiet still drew the line"

# In a pipe: standard error stays empty.
"$find_bin" "$slow" 2>"$work/err" | cat >"$work/out"
[ -s "$work/err" ] && fail "progress written to a pipe: $(cat -v "$work/err")"
[ "$(wc -l <"$work/out")" -eq 40 ] || fail "piped: expected 40 pairs, got $(cat "$work/out")"

# Ctrl-C and SIGTERM during the search. Job control, so that the background search does not
# start with SIGINT ignored, as a shell without it would start it.
# catches_stop_signals PID: whether PID has handlers for SIGINT (bit 1) and SIGTERM (bit 14).
catches_stop_signals() {
  local mask
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$mask" ] && (((0x$mask & 0x4002) == 0x4002))
}
set -m
for sig in INT TERM; do
  want=$([ $sig = INT ] && echo 130 || echo 143)
  "$find_bin" "$slow" >"$work/out" 2>"$work/err" &
  pid=$!
  # The signal once the program catches it, so that its own stop is what is tested, and once
  # the walk is under way.
  deadline=$((SECONDS + 30))
  until catches_stop_signals "$pid"; do
    kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.02
  done
  catches_stop_signals "$pid" || fail "$sig: SIGINT and SIGTERM not caught"
  sleep 0.4  # into the walk, which takes seconds
  kill -0 "$pid" 2>/dev/null || fail "$sig: the search ended before the signal"
  sent=$(now_ms)
  kill -s "$sig" "$pid"
  wait "$pid"
  code=$?
  took=$(($(now_ms) - sent))
  [ "$code" -eq "$want" ] || fail "$sig: exit status $code, expected $want"
  # Within a second, or a third of the whole search where a busy machine made that long: never
  # at the search's end.
  [ "$took" -lt $((took_ms / 3 > 1000 ? took_ms / 3 : 1000)) ] ||
    fail "$sig: took $took ms to end (the whole search $took_ms ms)"
  [ -s "$work/out" ] && fail "$sig: pairs written: $(cat "$work/out")"
  [ -s "$work/err" ] && fail "$sig: written to standard error: $(cat "$work/err")"
  echo "SIG$sig: status $code after $took ms"
done
set +m

finish "quorvane-find progress and signals: all passed"
