# Sourced by the shell tests: a work folder that goes at the end (locked folders in it
# included), fail to record a failed check and go on, and finish to end with the verdict.
# Usage: source checks.sh NAME   (the work folder is /tmp/quorvane-NAME-XXXXXX)
work=$(mktemp -d "/tmp/quorvane-$1-XXXXXX")
# A test that must undo more (a mount) puts it in cleanup_first.
cleanup_first=:
trap 'eval "$cleanup_first"; chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# finish TEXT: exits 1 when a check failed, else prints TEXT.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1"
}
