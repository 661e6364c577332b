# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the shell tests: a work folder that goes at the end (locked folders in it
# included), the checks' verdicts and the runs of the program under test.
# Usage: source checks.sh NAME   (the work folder is /tmp/quorvane-NAME-XXXXXX)
work=$(mktemp -d "/tmp/quorvane-$1-XXXXXX")
# A test that must undo more (a mount) puts it in cleanup_first.
cleanup_first=:
trap 'eval "$cleanup_first"; chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

# fail TEXT: records a failed check; the test goes on and ends failed at finish.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# die TEXT: a failure after which nothing more can be checked; ends the test at once.
die() {
  echo "FAIL: $*" >&2
  exit 1
}

# require_tools TOOL...: skips the test (exit 77, which ctest takes as skipped) when one of the
# tools is not installed; scripts/install-deps.sh --test installs them, never a test.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/install-deps.sh --test installs it)"
      exit 77
    fi
  done
}

# finish TEXT: exits 1 when a check failed, else prints TEXT.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1"
}

# as_user COMMAND...: runs it as "nobody" when the tests run as root (so that the kernel
# enforces permissions), as it is otherwise.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}

# capture COMMAND...: runs it; sets code, out (standard output exactly, a final newline
# included) and err (standard error without its final newline).
capture() {
  "$@" >"$work/out" 2>"$work/err"
  code=$?
  out=$(cat "$work/out"; echo .)
  out=${out%.}
  err=$(cat "$work/err")
}

# run ARGS...: capture of the program under test, which the suite names in tested_program.
run() {
  capture "${tested_program:?the suite names its program}" "$@"
}
# run_as_user ARGS...: the same as the unprivileged user.
run_as_user() {
  capture as_user "${tested_program:?the suite names its program}" "$@"
}

# expect_code WANT WHAT: the last run's exit code was WANT.
expect_code() {
  [ "$code" -eq "$1" ] || fail "$2: exit code $code, expected $1 (stderr: $err)"
}
