# SPDX-License-Identifier: GPL-3.0-or-later
# A photo folder cleaned up in the window as a user does it, over the real accessibility bus:
# 300 photos in Bilder and 204 copies of them in Bilder/Sicherung (mirrored by year, some
# renamed "… (1).JPG"); the copies go into the trash in a few inputs, a copy saved over between
# the plan and the action stays, and the way back brings every copy back. The walk is
# clean_up_walk.py; this file builds the tree and sets the stage. Sourced by e2e.sh and uses its
# helpers and those of accessibility_scenarios.sh.

# make_photo_tree TREE: the photos and their copies; sets CHANGED, the copy to save over.
make_photo_tree() {
  local tree=$1 year i name copy n=0
  for year in 2019 2020 2021; do
    mkdir -p "$tree/Bilder/$year" "$tree/Bilder/Sicherung/$year"
    for i in $(seq 1 100); do
      name=$(printf 'IMG_%s_%04d.JPG' "$year" "$i")
      head -c $((2000 + (i * 37) % 3000)) /dev/urandom >"$tree/Bilder/$year/$name"
      n=$((n + 1))
      [ "$i" -le 68 ] || continue
      copy=$name
      [ $((i % 3)) -ne 0 ] || copy="${name%.JPG} (1).JPG"
      cp -p "$tree/Bilder/$year/$name" "$tree/Bilder/Sicherung/$year/$copy"
    done
  done
  CHANGED="$tree/Bilder/Sicherung/2020/IMG_2020_0010.JPG"
  [ -f "$CHANGED" ] || die "no copy $CHANGED"
}

# clean_up_over_bus SCENARIO: runs e2e.sh SCENARIO inside a session bus of its own, with the
# home trash in the work folder (on the tree's file system) and GVfs's files in a home of the
# run's own; skips where the accessibility bus or gio is missing.
clean_up_over_bus() {
  local missing
  missing=$(accessibility_bus_missing)
  if [ -n "$missing" ]; then
    echo "SKIP: $missing"
    exit 77
  fi
  command -v gio >/dev/null || { echo "SKIP: gio is not installed"; exit 77; }
  # The home trash in the work folder, on the file system of the tree; GVfs keeps its files in
  # a home of the run's own.
  export XDG_DATA_HOME="$WORK/data" HOME="$WORK/home"
  mkdir -p "$XDG_DATA_HOME" "$HOME"
  local rc=0
  mkdir -m 700 "$WORK/bus-runtime"
  XDG_RUNTIME_DIR="$WORK/bus-runtime" \
    dbus-run-session -- bash "$(dirname "${BASH_SOURCE[0]}")/e2e.sh" "$1" || rc=$?
  if [ "$rc" -eq 77 ]; then
    exit 77
  fi
  [ "$rc" -eq 0 ] || die "the clean-up over the accessibility bus failed (exit code $rc)"
}

scenario_clean_up() { clean_up_over_bus clean_up_on_bus; }
scenario_clean_up_report() { clean_up_over_bus clean_up_report_on_bus; }

# bus_ready: skips (exit 77) when the accessibility bus does not start on this session bus.
bus_ready() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || die "no session bus"
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>"$WORK/bus.err"; then
    echo "SKIP: the accessibility bus does not start: $(cat "$WORK/bus.err")"
    exit 77
  fi
}

# start_on_bus: the program under a window manager, told to answer on the accessibility bus.
start_on_bus() {
  start_display 1025 769
  start_window_manager
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_program
  ID=$(find_window)
  wait_for_paint "$ID"
  activate_window "$ID"
}

scenario_clean_up_on_bus() {
  bus_ready
  local tree="$WORK/tree"
  make_photo_tree "$tree"
  start_on_bus

  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" timeout 170 "$ATSPI_PYTHON" \
    "$(dirname "${BASH_SOURCE[0]}")/clean_up_walk.py" "$APP_PID" "$tree" "$CHANGED" ||
    { screenshot e2e-clean-up-failed >/dev/null; die "the clean-up walk failed"; }
  screenshot e2e-clean-up-done >/dev/null

  close_window "$ID"
  expect_exit 0
}

# A report of quorvane-find on the photo tree (as made on the server that holds the files),
# opened in the view before any search and acted on: every copy into the trash.
scenario_clean_up_report_on_bus() {
  bus_ready
  local tree="$WORK/tree" report="$WORK/tree/bericht.json"
  make_photo_tree "$tree"
  "$QUORVANE_FIND" --format json "$tree" >"$report" || die "quorvane-find failed"
  start_on_bus

  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" timeout 170 "$ATSPI_PYTHON" \
    "$(dirname "${BASH_SOURCE[0]}")/clean_up_walk.py" --report "$APP_PID" "$tree" "$report" ||
    { screenshot e2e-clean-up-report-failed >/dev/null; die "the report walk failed"; }
  screenshot e2e-clean-up-report-done >/dev/null

  close_window "$ID"
  expect_exit 0
}
