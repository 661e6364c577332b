#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Qt Test program where Qt's accessibility is switched on for real: on an X display of its
# own (Xvfb, a free display number) inside a session bus of its own, on which the accessibility
# bus starts, with Qt's AT-SPI bridge on without a screen reader. Qt hands accessibility events
# to a test's update handler only then; offscreen it drops them. Exit code 77 (skipped) with
# the reason when the display or the bus cannot start here.
# Usage: on_accessibility_bus.sh PROGRAM [ARGUMENTS...]
set -euo pipefail

skip() {
  echo "SKIP: $*"
  exit 77
}

if [ -z "${QUORVANE_PRIVATE_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
  command -v Xvfb >/dev/null || skip "Xvfb is not installed"
  [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
  # The accessibility bus puts its socket in the runtime folder (or else in ~/.cache, shared
  # with every other run): a private one keeps parallel runs apart.
  runtime=$(mktemp -d)
  rc=0
  QUORVANE_PRIVATE_BUS=1 XDG_RUNTIME_DIR="$runtime" dbus-run-session -- bash "$0" "$@" || rc=$?
  rm -rf "$runtime"
  exit "$rc"
fi

work=$(mktemp -d)
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Asking for the accessibility bus starts it; Qt's bridge connects only to a running one.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null 2>"$work/bus.err" || skip "the accessibility bus does not start: $(cat "$work/bus.err")"

Xvfb -displayfd 3 -screen 0 1025x769x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 600); do
  [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
  sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb gave no display: $(cat "$work/xvfb.log")"

rc=0
env -u WAYLAND_DISPLAY DISPLAY=":$(tr -d '[:space:]' <"$work/display")" QT_QPA_PLATFORM=xcb \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" || rc=$?
exit "$rc"
