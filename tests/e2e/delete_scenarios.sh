# SPDX-License-Identifier: GPL-3.0-or-later
# The road of a request, end to end: the user presses the button, types a folder into the real
# dialog, selects the pair the scan found and deletes one file of it. Sourced by e2e.sh, whose
# helpers (start_display, start_program, find_window, window_geometry, die, ...) it uses. What
# the lists show is checked on screen (parts of screenshots that must change, or must not) and
# what was deleted on disk. quorvane-find ($QUORVANE_FIND) names the pair's first and second
# file beforehand: the same search without a window, in the same order.

# Parts of the 800 x 300 client area: "X Y WIDTH HEIGHT" of a control, and a point inside it.
CHOOSE_BUTTON_AREA="0 0 800 24"
ALL_FILES_AREA="0 45 195 255"
SAME_CONTENT_AREA="200 45 195 255"
# The rows of PairPathsList, above the notice at its foot (notice_line.h), which changes with
# every search and action.
PAIR_PATHS_AREA="400 45 398 150"
CHOOSE_BUTTON_POINT="400 12"
FIRST_PAIR_ROW_POINT="260 53"  # row 0 of SameContentList, rows counted from its top
DELETE_BUTTON_POINT="600 285"

# click_at ID X Y: a left click at X,Y of the window's client area.
click_at() {
  local x y
  read -r x y _ _ < <(window_geometry "$1")
  pointer_to $((x + $2)) $((y + $3))
  xdotool click 1
}

# area_signature ID X Y WIDTH HEIGHT: a hash of what the screen shows there (client coordinates).
area_signature() {
  local x y shot="$WORK/area.png"
  read -r x y _ _ < <(window_geometry "$1")
  grab -window root "$shot"
  convert "$shot" -crop "${4}x${5}+$((x + $2))+$((y + $3))" +repage -format '%#' info:
}

# wait_for_change ID BEFORE X Y WIDTH HEIGHT: waits (at most 60 s) until that area shows
# something other than BEFORE; prints the new signature.
wait_for_change() {
  local id=$1 before=$2 now
  shift 2
  changed() {
    now=$(area_signature "$id" "$@")
    [ "$now" != "$before" ]
  }
  wait_until 60 changed "$@" || die "the area $* of the window did not change"
  echo "$now"
}

# visible_windows NAME_REGEX: the ids of the program's visible windows of that title (--all:
# xdotool otherwise takes a window that meets any one of the conditions).
visible_windows() {
  xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null || true
}

# shows_window NAME_REGEX, shows_no_window NAME_REGEX: whether such a window is visible.
shows_window() { [ -n "$(visible_windows "$1")" ]; }
shows_no_window() { [ -z "$(visible_windows "$1")" ]; }

# other_window: prints the id of a visible window titled "Quorvane" other than the main window
# $ID (a message box, the progress dialog); fails when there is none.
other_window() {
  visible_windows '^Quorvane$' | grep -vx "$ID" | head -n1 | grep .
}
no_other_window() { ! other_window >/dev/null; }

# has_focus ID: whether the window has the keyboard focus.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# choose_folder_in_dialog ID FOLDER: presses ChooseFolderButton, types FOLDER into the dialog's
# path field as a user would and confirms with Return; returns once the dialog is gone.
choose_folder_in_dialog() {
  local id=$1 folder=$2 dialog=""
  # shellcheck disable=SC2086
  click_at "$id" $CHOOSE_BUTTON_POINT
  wait_until 60 shows_window '^Pfad w' || die "the folder dialog did not open"
  dialog=$(visible_windows '^Pfad w' | head -n1)
  # Keys go to the dialog once it has the focus, which it gives its path field.
  wait_until 60 has_focus "$dialog" || die "the folder dialog did not get the focus"
  # On a busy machine a typed key can go astray (the path field's completion list takes it), and
  # the dialog then does not take the path: the path is typed anew, as a user would.
  local typed
  for typed in 1 2 3; do
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 10 "$folder"
    # The completion list may take a Return for itself; confirm until the dialog closes.
    for _ in 1 2 3; do
      xdotool key Return
      wait_until 5 shows_no_window '^Pfad w' && return
    done
    echo "the folder dialog did not take the path typed the ${typed}. time" >&2
  done
  die "the folder dialog did not close"
}

# make_one_pair TREE: builds TREE with one pair (one.txt, sub/two.txt) and a lone file; sets FIRST
# and SECOND, the pair's files in the search's order.
make_one_pair() {
  local tree=$1
  mkdir -p "$tree/sub"
  printf 'the same bytes\n' >"$tree/one.txt"
  printf 'the same bytes\n' >"$tree/sub/two.txt"
  printf 'other bytes\n' >"$tree/alone.txt"
  local pairs
  pairs=$("$QUORVANE_FIND" "$tree") || die "quorvane-find failed"
  [ "$(wc -l <<<"$pairs")" -eq 1 ] || die "expected one pair, quorvane-find says: $pairs"
  IFS=$'\t' read -r FIRST SECOND <<<"$pairs"
}

# start_with_pair TREE: make_one_pair TREE, then starts the program, chooses TREE in the dialog
# and checks that the lists filled. Sets ID, FIRST, SECOND and EMPTY_PATHS (PairPathsList, empty).
start_with_pair() {
  local tree=$1
  make_one_pair "$tree"

  start_display 1025 769
  start_program
  ID=$(find_window)
  wait_for_paint "$ID"
  local caption files same
  # shellcheck disable=SC2086
  {
    caption=$(area_signature "$ID" $CHOOSE_BUTTON_AREA)
    files=$(area_signature "$ID" $ALL_FILES_AREA)
    same=$(area_signature "$ID" $SAME_CONTENT_AREA)
    EMPTY_PATHS=$(area_signature "$ID" $PAIR_PATHS_AREA)
  }
  choose_folder_in_dialog "$ID" "$tree"
  # shellcheck disable=SC2086
  {
    wait_for_change "$ID" "$caption" $CHOOSE_BUTTON_AREA >/dev/null
    wait_for_change "$ID" "$files" $ALL_FILES_AREA >/dev/null
    wait_for_change "$ID" "$same" $SAME_CONTENT_AREA >/dev/null
  }
  screenshot e2e-delete-scanned >/dev/null
}

# show_first_pair: clicks row 0 of SameContentList; the pair's two paths appear.
show_first_pair() {
  # shellcheck disable=SC2086
  click_at "$ID" $FIRST_PAIR_ROW_POINT
  # shellcheck disable=SC2086
  wait_for_change "$ID" "$EMPTY_PATHS" $PAIR_PATHS_AREA >/dev/null
  screenshot e2e-delete-pair-shown >/dev/null
}

# The pair's second file goes; its twin and every other file stay, and the paths are cleared.
scenario_delete_pair() {
  local tree="$WORK/tree"
  start_with_pair "$tree"
  show_first_pair
  # shellcheck disable=SC2086
  click_at "$ID" $DELETE_BUTTON_POINT

  second_gone() { [ ! -e "$SECOND" ]; }
  wait_until 60 second_gone || die "the pair's second file $SECOND is still there"
  [ -f "$FIRST" ] || die "the pair's first file $FIRST is gone"
  [ "$(cat "$FIRST")" = "the same bytes" ] || die "the kept file $FIRST changed"
  [ -f "$tree/alone.txt" ] || die "a file outside the pair is gone"
  [ "$(find "$tree" -type f | wc -l)" -eq 2 ] || die "files left: $(find "$tree" -type f)"
  # PairPathsList is empty again, and no message box came up.
  # shellcheck disable=SC2086
  paths_empty() { [ "$(area_signature "$ID" $PAIR_PATHS_AREA)" = "$EMPTY_PATHS" ]; }
  wait_until 60 paths_empty || die "the pair's paths are still shown after the deletion"
  [ "$(visible_windows '^Quorvane$' | wc -l)" -eq 1 ] || die "a second window came up"
  screenshot e2e-delete-done >/dev/null

  close_window "$ID"
  expect_exit 0
}

# The file that would stay changed after the scan: nothing is deleted, a message box titled
# "Quorvane" says so, and after it is closed the pair is still shown.
scenario_refused_delete() {
  local tree="$WORK/tree"
  start_with_pair "$tree"
  show_first_pair
  printf 'changed meanwhile\n' >"$FIRST"
  # shellcheck disable=SC2086
  click_at "$ID" $DELETE_BUTTON_POINT
  wait_until 60 other_window >/dev/null || die "no message box came up"
  local box
  box=$(other_window)
  screenshot e2e-delete-refused >/dev/null
  [ -f "$SECOND" ] || die "$SECOND was deleted although its twin had changed"
  [ "$(cat "$SECOND")" = "the same bytes" ] || die "$SECOND changed"
  [ "$(cat "$FIRST")" = "changed meanwhile" ] || die "$FIRST changed"

  wait_until 60 has_focus "$box" || die "the message box did not get the focus"
  xdotool key Return
  wait_until 60 no_other_window || die "the message box did not close"
  [ "$(visible_windows '^Quorvane$' | wc -l)" -eq 1 ] || die "the main window is not shown"
  # shellcheck disable=SC2086
  [ "$(area_signature "$ID" $PAIR_PATHS_AREA)" != "$EMPTY_PATHS" ] ||
    die "the pair's paths were cleared although nothing was deleted"
  [ -f "$SECOND" ] || die "$SECOND is gone"
  [ -f "$FIRST" ] || die "$FIRST is gone"

  close_window "$ID"
  expect_exit 0
}
