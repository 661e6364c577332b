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

# clean_up_over_bus SCENARIO: run_on_own_bus SCENARIO with the home trash in the work folder
# (on the tree's file system) and GVfs's files in a home of the run's own; skips where gio is
# missing.
clean_up_over_bus() {
  command -v gio >/dev/null || { echo "SKIP: gio is not installed"; exit 77; }
  export XDG_DATA_HOME="$WORK/data" HOME="$WORK/home"
  mkdir -p "$XDG_DATA_HOME" "$HOME"
  run_on_own_bus "$1"
}

scenario_clean_up() { clean_up_over_bus clean_up_on_bus; }
scenario_clean_up_report() { clean_up_over_bus clean_up_report_on_bus; }
scenario_clean_up_stop() { clean_up_over_bus clean_up_stop_on_bus; }

scenario_clean_up_on_bus() {
  require_accessibility_bus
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
  require_accessibility_bus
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

# A stop in the middle of a deletion of 20,000 copies: every file done or untouched.
scenario_clean_up_stop_on_bus() {
  require_accessibility_bus
  local tree="$WORK/tree"
  python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for folder in range(200):
    for side in ("Bilder", "Bilder/Sicherung"):
        os.makedirs(os.path.join(root, side, "%03d" % folder), exist_ok=True)
    for i in range(100):
        data = ("photo %d %d " % (folder, i)).encode() * 20
        for side in ("Bilder", "Bilder/Sicherung"):
            with open(os.path.join(root, side, "%03d" % folder, "IMG_%04d.JPG" % i), "wb") as f:
                f.write(data)
PY
  start_on_bus
  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" timeout 170 "$ATSPI_PYTHON" \
    "$(dirname "${BASH_SOURCE[0]}")/clean_up_walk.py" --stop "$APP_PID" "$tree" ||
    { screenshot e2e-clean-up-stop-failed >/dev/null; die "the stop walk failed"; }
  close_window "$ID"
  expect_exit 0
}
