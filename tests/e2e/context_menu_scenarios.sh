# SPDX-License-Identifier: GPL-3.0-or-later
# The context menu on PairPathsList in the real program under X: a right click on the row that
# is not marked opens it (the window system's press brings the context-menu event), the keyboard
# walks it, and "In den Papierkorb verschieben" moves that file into the home trash of
# $XDG_DATA_HOME with its info file, under the guard, while the marked file stays. Sourced by
# e2e.sh; uses the helpers of delete_scenarios.sh.

SECOND_PATH_ROW_POINT="600 71"  # row 1 of PairPathsList

scenario_context_menu_trash() {
  local tree="$WORK/tree"
  export XDG_DATA_HOME="$WORK/data"
  start_with_pair "$tree"
  show_first_pair
  local before
  # shellcheck disable=SC2086
  before=$(area_signature "$ID" $PAIR_PATHS_AREA)
  local x y
  read -r x y _ _ < <(window_geometry "$ID")
  # shellcheck disable=SC2086
  set -- $SECOND_PATH_ROW_POINT
  pointer_to $((x + $1)) $((y + $2))
  xdotool click 3
  # The menu covers part of the list; the mark stays where it was (checked below by the file
  # that goes).
  menu_shown() {
    local shot="$WORK/menu.png"
    grab -window root "$shot"
    [ "$(convert "$shot" -crop "300x160+$((x + $1))+$((y + $2))" +repage -format '%#' info:)" != \
      "$(convert "$shot" -crop "1x1+0+0" +repage -format '%#' info:)" ] &&
      [ "$(area_signature "$ID" $PAIR_PATHS_AREA)" != "$before" ]
  }
  # shellcheck disable=SC2086
  wait_until 60 menu_shown $SECOND_PATH_ROW_POINT || die "no menu came up on the right click"
  screenshot e2e-context-menu >/dev/null
  # Öffnen, Im Ordner zeigen, Pfad kopieren, then past the separator the trash.
  xdotool key Down Down Down Down Return
  second_gone() { [ ! -e "$SECOND" ]; }
  wait_until 60 second_gone || die "the pair's second file $SECOND is still there"
  local name=${SECOND##*/}
  [ "$(cat "$XDG_DATA_HOME/Trash/files/$name" 2>/dev/null)" = "the same bytes" ] ||
    die "$name is not in the trash's files/: $(ls -la "$XDG_DATA_HOME/Trash/files" 2>&1)"
  grep -qx "Path=$SECOND" "$XDG_DATA_HOME/Trash/info/$name.trashinfo" 2>/dev/null ||
    die "no info file with Path=$SECOND"
  [ "$(cat "$FIRST")" = "the same bytes" ] || die "the marked file $FIRST changed"
  [ "$(visible_windows '^Quorvane$' | wc -l)" -eq 1 ] || die "a message box came up"
  close_window "$ID"
  expect_exit 0
}
