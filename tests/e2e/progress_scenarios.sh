# SPDX-License-Identifier: GPL-3.0-or-later
# Long work in the real program: a scan of a slow tree (a FUSE mirror that waits in every
# request, tests/slow_fs) shows the progress dialog, whose text changes while it runs; Esc
# ends it and the window looks exactly as before the command; a second run finishes and shows
# the pairs; a close request during a scan ends the program with 0 within a second. Sourced by
# e2e.sh and uses its helpers and those of delete_scenarios.sh. SLOW_FS is the built slow_fs.

# shellcheck source=../slow_fs/slow_tree.sh
source "$(dirname "${BASH_SOURCE[0]}")/../slow_fs/slow_tree.sh"

# progress_dialog: prints the id of the program's visible window titled "Quorvane" other than
# the main window $ID, waiting for it at most 60 s; prints nothing if none came.
progress_dialog() {
  wait_until 60 other_window >/dev/null && other_window
  return 0
}

# dialog_text_signature DIALOG: a hash of the dialog's upper part, where its text is.
dialog_text_signature() {
  local shot="$WORK/dialog.png"
  grab -window "$1" "$shot"
  convert "$shot" -crop "x60+0+0" +repage -format '%#' info:
}

# The pointer away from the window, so that no hover changes its look between two shots; returns
# once the window has been drawn without it.
pointer_away() {
  pointer_to 3 3
  wait_for_paint "$ID"
}

scenario_progress() {
  make_pair_tree "$WORK/tree" 120 12
  if ! mount_slow "$WORK/tree" "$WORK/slow" 400; then
    echo "SKIP: no FUSE file system can be mounted here"
    exit 77
  fi
  trap 'unmount_slow; cleanup' EXIT
  local slow="$WORK/slow"

  start_display 1025 769
  start_program
  ID=$(find_window)
  wait_for_paint "$ID"
  # The look before the command: the button as a press and a cancelled folder dialog leave it.
  # shellcheck disable=SC2086
  click_at "$ID" $CHOOSE_BUTTON_POINT
  wait_until 60 shows_window '^Pfad w' || die "the folder dialog did not open"
  wait_until 60 has_focus "$(visible_windows '^Pfad w' | head -n1)" ||
    die "the folder dialog did not get the focus"
  xdotool key Escape
  wait_until 60 shows_no_window '^Pfad w' || die "the folder dialog did not close"
  pointer_away
  local before empty_same
  before=$(area_signature "$ID" 0 0 800 300)
  # shellcheck disable=SC2086
  empty_same=$(area_signature "$ID" $SAME_CONTENT_AREA)
  screenshot e2e-progress-before >/dev/null

  # The scan: the dialog comes and its text changes between two looks.
  choose_folder_in_dialog "$ID" "$slow"
  local dialog first second
  dialog=$(progress_dialog)
  [ -n "$dialog" ] || die "no progress dialog during a scan of the slow tree"
  first=$(dialog_text_signature "$dialog")
  screenshot e2e-progress-dialog >/dev/null
  text_changed() {
    second=$(dialog_text_signature "$dialog")
    [ "$first" != "$second" ]
  }
  wait_until 30 text_changed || die "the progress dialog's text did not change"

  # Esc cancels: the dialog goes and the window looks as before.
  xdotool key Escape
  wait_until 60 no_other_window || die "the progress dialog did not go after Esc"
  kill -0 "$APP_PID" 2>/dev/null || die "the program ended after Esc"
  pointer_away
  local after=""
  looks_as_before() {
    after=$(area_signature "$ID" 0 0 800 300)
    [ "$after" = "$before" ]
  }
  wait_until 30 looks_as_before || true
  screenshot e2e-progress-cancelled >/dev/null
  [ "$after" = "$before" ] || die "after Esc the window does not look as before the command"

  # A second run finishes and shows the pairs.
  choose_folder_in_dialog "$ID" "$slow"
  local started=$(($(date +%s%N) / 1000000))
  [ -n "$(progress_dialog)" ] || die "no progress dialog during the second scan"
  local shown=""
  pairs_shown() {
    no_other_window || return 1
    # shellcheck disable=SC2086
    shown=$(area_signature "$ID" $SAME_CONTENT_AREA)
    [ "$shown" != "$empty_same" ]
  }
  wait_until 120 pairs_shown || true
  [ -n "$shown" ] && [ "$shown" != "$empty_same" ] || die "the finished scan shows no pairs"
  local whole=$(($(date +%s%N) / 1000000 - started))
  screenshot e2e-progress-finished >/dev/null

  # A close request during a scan (F5 scans the folder again) stops the scan and ends the
  # program: within a second, or, where the machine is so busy that the whole scan took long,
  # within a third of what the whole scan took (it never waits for the scan to end).
  xdotool windowfocus --sync "$ID"
  xdotool key F5
  [ -n "$(progress_dialog)" ] || die "no progress dialog after F5"
  local sent=$(($(date +%s%N) / 1000000)) took
  close_window "$ID"
  local bound=$((whole / 3 > 1000 ? whole / 3 : 1000))
  while is_running "$APP_PID" && [ $(($(date +%s%N) / 1000000 - sent)) -lt "$bound" ]; do
    sleep 0.02
  done
  took=$(($(date +%s%N) / 1000000 - sent))
  expect_exit 0
  [ "$took" -lt "$bound" ] ||
    die "the program took $took ms to end after the close request (the whole scan $whole ms)"
  echo "ended $took ms after the close request (the whole scan took $whole ms)"
}
