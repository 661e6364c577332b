# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a screen reader finds it, over the real accessibility bus (AT-SPI, what Orca
# reads): a private session bus per run (dbus-run-session), on which the accessibility bus and
# its registry start on demand, and Qt's bridge switched on without a screen reader. The walk
# itself, by keyboard alone, is atspi_walk.py; this file sets the stage and checks the disk.
# Sourced by e2e.sh and uses its helpers and those of delete_scenarios.sh.

ATSPI_PYTHON=/usr/bin/python3  # Debian's, which has the AT-SPI bindings

# Why the bus cannot be used here, or nothing.
accessibility_bus_missing() {
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed"; return; }
  [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "at-spi2-core is not installed"; return; }
  "$ATSPI_PYTHON" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    echo "the AT-SPI bindings for Python (gir1.2-atspi-2.0, python3-gi) are not installed"
}

# run_on_own_bus SCENARIO: runs e2e.sh SCENARIO inside a session bus of its own, which ends with
# it and takes the accessibility bus along; skips (exit 77) where the bus cannot be had. The
# accessibility bus puts its socket in the runtime folder (or else in ~/.cache, shared with
# every other run): a private one keeps parallel runs apart. The bus starts without the caller's
# display: the services it starts later (the accessibility bus, its registry) take the
# environment it began with, and the scenario makes its own display inside it, so that a
# DISPLAY of the caller's, gone or another, would leave the registry without its screen.
run_on_own_bus() {
  local missing
  missing=$(accessibility_bus_missing)
  if [ -n "$missing" ]; then
    echo "SKIP: $missing"
    exit 77
  fi
  local rc=0
  mkdir -m 700 "$WORK/bus-runtime"
  env -u DISPLAY XDG_RUNTIME_DIR="$WORK/bus-runtime" \
    dbus-run-session -- bash "$(dirname "${BASH_SOURCE[0]}")/e2e.sh" "$1" || rc=$?
  if [ "$rc" -eq 77 ]; then
    exit 77
  fi
  [ "$rc" -eq 0 ] || die "the walk over the accessibility bus failed (exit code $rc)"
}

# Inside the run's own session bus: skips (exit 77) when its accessibility bus does not start.
require_accessibility_bus() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || die "no session bus"
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>"$WORK/bus.err"; then
    echo "SKIP: the accessibility bus does not start: $(cat "$WORK/bus.err")"
    exit 77
  fi
}

# start_on_bus: the program under a window manager, told to answer on the accessibility bus;
# sets ID.
start_on_bus() {
  start_display 1025 769
  start_window_manager
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_program
  ID=$(find_window)
  wait_for_paint "$ID"
  activate_window "$ID"
}

scenario_accessibility() { run_on_own_bus accessibility_on_bus; }

scenario_accessibility_on_bus() {
  require_accessibility_bus
  local tree="$WORK/tree"
  make_one_pair "$tree"
  start_on_bus

  # Marking the second path and pressing Entf deletes the first file.
  timeout 150 "$ATSPI_PYTHON" "$(dirname "${BASH_SOURCE[0]}")/atspi_walk.py" \
    "$APP_PID" "$tree" "$FIRST" "$SECOND" || die "the walk over the bus failed"
  first_gone() { [ ! -e "$FIRST" ]; }
  wait_until 60 first_gone || die "Entf did not delete $FIRST"
  [ -f "$SECOND" ] || die "the marked file $SECOND is gone"
  [ "$(cat "$SECOND")" = "the same bytes" ] || die "the kept file $SECOND changed"
  [ -f "$tree/alone.txt" ] || die "a file outside the pair is gone"
  screenshot e2e-accessibility-done >/dev/null

  close_window "$ID"
  expect_exit 0
}
