# SPDX-License-Identifier: GPL-3.0-or-later
# What the window tells the user, end to end: whole file names of a pair in a long folder, and no settings file after the folder dialog was used. Sourced by e2e.sh, with
# the helpers of delete_scenarios.sh (click_at, choose_folder_in_dialog, area_signature, ...).

PAIR_ROW_0_POINT="600 53"   # rows of PairPathsList, counted from its top
PAIR_ROW_1_POINT="600 70"
AWAY_POINT="100 35"         # on AllFilesLabel: no hover effect on any list row
PAIR_PATHS_COLUMN=795       # inside PairPathsList, between its text margin and its right edge

# marked_band SHOT WINDOW_X WINDOW_Y: prints "TOP HEIGHT" (client coordinates) of the one row of
# PairPathsList drawn in the selection colour, found where the column's colour differs from the
# list's empty background.
marked_band() {
  local shot=$1 x=$(($2 + PAIR_PATHS_COLUMN)) y=$(($3 + 46))
  convert "$shot" -crop "1x228+${x}+${y}" +repage -depth 8 txt:- | awk -v top=46 '
    NR == 1 { next }
    { split($1, at, "[,:]"); colour[at[2]] = $3; n = at[2] }
    END {
      background = colour[n]; first = -1; last = -1
      for (i = 0; i <= n; i++) {
        if (colour[i] != background) { if (first < 0) first = i; if (last < 0 || i == last + 1) last = i }
      }
      if (first < 0) exit 1
      print top + first, last - first + 1
    }'
}

# right_half SHOT WINDOW_X WINDOW_Y TOP HEIGHT OUT: the right half of PairPathsList's row there.
right_half() {
  convert "$1" -crop "198x${5}+$(($2 + 599))+$(($3 + $4))" +repage "$6"
}

# A pair in a folder 250 characters long, the longest the walk lists (its search text, the
# folder with "/*.*", stays within 254 characters), four times the list's width: both rows of
# PairPathsList show their file's name, so the two rows' right halves differ, each drawn as the
# marked row.
scenario_long_pair_paths() {
  local folder="$WORK/tree" length=250
  while [ $((${#folder} + 35)) -lt $((length - 10)) ]; do
    folder="$folder/Unterordner-mit-einem-langen-Namen"
  done
  folder="$folder/$(printf 'x%.0s' $(seq $((length - 1 - ${#folder}))))"
  [ "${#folder}" -eq "$length" ] || die "folder path of ${#folder} characters"
  mkdir -p "$folder"
  printf 'the same bytes\n' >"$folder/erste-Kopie.txt"
  printf 'the same bytes\n' >"$folder/zweite-Kopie.txt"

  start_display 1025 769
  mkdir -p "$WORK/home"
  HOME="$WORK/home" start_program
  ID=$(find_window)
  wait_for_paint "$ID"
  local same paths
  # shellcheck disable=SC2086
  {
    same=$(area_signature "$ID" $SAME_CONTENT_AREA)
    paths=$(area_signature "$ID" $PAIR_PATHS_AREA)
  }
  choose_folder_in_dialog "$ID" "$folder"
  # shellcheck disable=SC2086
  {
    wait_for_change "$ID" "$same" $SAME_CONTENT_AREA >/dev/null
    screenshot e2e-long-paths-scanned >/dev/null
    click_at "$ID" $FIRST_PAIR_ROW_POINT
    wait_for_change "$ID" "$paths" $PAIR_PATHS_AREA >/dev/null
  }

  local x y shot0 shot1 top0 height0 top1 height1
  read -r x y _ _ < <(window_geometry "$ID")
  # Each row in turn marked by the user's click, so both are drawn alike but for their text.
  # shellcheck disable=SC2086
  click_at "$ID" $PAIR_ROW_0_POINT
  # shellcheck disable=SC2086
  click_at "$ID" $AWAY_POINT
  wait_for_paint "$ID"
  shot0=$(screenshot e2e-long-paths-row0)
  read -r top0 height0 < <(marked_band "$shot0" "$x" "$y") || die "no marked row in $shot0"
  # shellcheck disable=SC2086
  click_at "$ID" $PAIR_ROW_1_POINT
  # shellcheck disable=SC2086
  click_at "$ID" $AWAY_POINT
  # The shot once the click has moved the mark down (or after a minute, for the message below).
  mark_moved() {
    shot1=$(screenshot e2e-long-paths-row1)
    read -r top1 height1 < <(marked_band "$shot1" "$x" "$y") && [ "$top1" -gt "$top0" ]
  }
  wait_until 60 mark_moved || true
  read -r top1 height1 < <(marked_band "$shot1" "$x" "$y") || die "no marked row in $shot1"
  [ "$top1" -gt "$top0" ] && [ "$height0" = "$height1" ] ||
    die "marked rows at $top0 (height $height0) and $top1 (height $height1)"
  right_half "$shot0" "$x" "$y" "$top0" "$height0" "$WORK/row0.png"
  right_half "$shot1" "$x" "$y" "$top1" "$height1" "$WORK/row1.png"
  local differing
  differing=$(compare -metric AE "$WORK/row0.png" "$WORK/row1.png" null: 2>&1 || true)
  echo "rows at $top0 and $top1, height $height0; right halves differ in $differing pixels"
  [ "${differing%% *}" -gt 50 ] ||
    die "the two rows' right halves look alike ($differing pixels differ): $shot0 $shot1"

  close_window "$ID"
  expect_exit 0
}

# The folder dialog used twice (a choice, then a cancel): nothing appears under the program's
# $HOME or $XDG_CONFIG_HOME.
scenario_no_settings_file() {
  local home="$WORK/home" config="$WORK/config-home" tree="$WORK/tree"
  mkdir -p "$home" "$config" "$tree/sub"
  printf 'bytes\n' >"$tree/sub/file.txt"
  start_display 1025 769
  HOME="$home" XDG_CONFIG_HOME="$config" start_program
  ID=$(find_window)
  wait_for_paint "$ID"
  local caption
  # shellcheck disable=SC2086
  caption=$(area_signature "$ID" $CHOOSE_BUTTON_AREA)
  choose_folder_in_dialog "$ID" "$tree"
  # shellcheck disable=SC2086
  wait_for_change "$ID" "$caption" $CHOOSE_BUTTON_AREA >/dev/null
  # shellcheck disable=SC2086
  click_at "$ID" $CHOOSE_BUTTON_POINT
  wait_until 60 shows_window '^Pfad w' || die "the folder dialog did not open a second time"
  wait_until 60 has_focus "$(visible_windows '^Pfad w' | head -n1)" ||
    die "the folder dialog did not get the focus"
  xdotool key Escape
  wait_until 60 shows_no_window '^Pfad w' || die "the folder dialog did not close"
  close_window "$ID"
  expect_exit 0
  local left
  left=$(find "$home" "$config" -mindepth 1)
  [ -z "$left" ] || die "the program left files behind: $left"
}
