# SPDX-License-Identifier: GPL-3.0-or-later
# What the window tells, over the real accessibility bus, with the program run as the
# unprivileged user nobody so that the kernel enforces the permissions: a tree with a folder
# without permission, an unreadable copy and a folder past the path limit, a start folder without
# permission, /proc, a folder removed before F5, a trash, no pair of an earlier search left on
# screen and a pair shown again after F5 (the walk is atspi_told.py). Sourced by e2e.sh; uses the helpers of accessibility_scenarios.sh.

UNPRIVILEGED=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

scenario_told() {
  local missing
  missing=$(accessibility_bus_missing)
  [ -z "$missing" ] || { echo "SKIP: $missing"; exit 77; }
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: becoming nobody takes root"; exit 77; }
  command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
  # Everything nobody reads lies in a folder of its own; the display is root's, open to local
  # clients.
  chmod 755 "$WORK"
  local own="$WORK/nobody"
  mkdir -p "$own"
  local tree="$own/Fotos"
  mkdir -p "$tree/open" "$tree/locked/inner" "$own/home" "$own/data"
  local copy
  for copy in a b c unreadable; do
    printf 'the same bytes\n' >"$tree/open/$copy.jpg"
  done
  printf 'the same bytes\n' >"$tree/locked/inner/d.jpg"
  # A folder whose path passes the limit (250 bytes of folder text).
  local long
  long=$tree/$(printf 'l%.0s' $(seq 1 $((251 - ${#tree}))))
  mkdir -p "$long"
  printf 'the same bytes\n' >"$long/e.jpg"
  mkdir -p "$own/Gesperrt" "$own/Andere" "$own/Weg"
  printf 'x\n' >"$own/Gesperrt/f"
  for copy in g h; do
    printf 'other bytes\n' >"$own/Andere/$copy"
    printf 'gone bytes\n' >"$own/Weg/$copy"
  done
  chown -R nobody:nogroup "$own"
  chmod 0 "$tree/locked" "$tree/open/unreadable.jpg" "$own/Gesperrt"

  start_display 1025 769
  start_window_manager
  local rc=0
  mkdir -m 700 "$own/bus-runtime"
  chown nobody:nogroup "$own/bus-runtime"
  "${UNPRIVILEGED[@]}" env HOME="$own/home" XDG_DATA_HOME="$own/data" \
    XDG_RUNTIME_DIR="$own/bus-runtime" TOLD_TREE="$tree" TOLD_LONG="$long" TOLD_OWN="$own" \
    dbus-run-session -- bash "$(dirname "${BASH_SOURCE[0]}")/e2e.sh" told_on_bus || rc=$?
  chmod 755 "$tree/locked" "$own/Gesperrt"
  [ "$rc" -ne 77 ] || exit 77
  [ "$rc" -eq 0 ] || die "what the window tells, over the bus as nobody (exit code $rc)"
}

scenario_told_on_bus() {
  require_accessibility_bus
  [ "$(id -un)" = nobody ] || die "not run as nobody"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_program
  ID=$(find_window)
  activate_window "$ID"
  local tree=$TOLD_TREE own=$TOLD_OWN
  timeout 170 "$ATSPI_PYTHON" "$(dirname "${BASH_SOURCE[0]}")/atspi_told.py" "$APP_PID" \
    "$tree" "$tree/locked" "$TOLD_LONG" "$tree/open/unreadable.jpg" "$own/Gesperrt" \
    "$own/Andere" "$own/Weg" || die "the walk over the bus failed"
  local trashed
  trashed=$(find "$XDG_DATA_HOME/Trash/files" -type f | wc -l)
  [ "$trashed" -eq 1 ] || die "expected one file in the trash: $(ls -la "$XDG_DATA_HOME/Trash/files" 2>&1)"
  [ "$(find "$tree/open" -name '*.jpg' | wc -l)" -eq 3 ] || die "copies left: $(ls "$tree/open")"
  close_window "$ID"
  expect_exit 0
}
