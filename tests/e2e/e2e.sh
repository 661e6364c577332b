#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end scenarios: the real program under its own Xvfb, found and closed through the
# window system as a desktop would. Usage: e2e.sh SCENARIO, which runs scenario_SCENARIO.
# ctest passes QUORVANE (the program), X_CLOSE_WINDOW (the close helper), E2E_OUT (where
# screenshots go) and SOURCE_DIR. Helpers below are meant for further scenarios.
set -euo pipefail

: "${QUORVANE:?path of the program}" "${X_CLOSE_WINDOW:?}" "${E2E_OUT:?}" "${SOURCE_DIR:?}"

XVFB_PID=""
WM_PID=""
APP_PID=""
BUS_PID=""
WORK=""

die() {
  echo "FAIL: $*" >&2
  exit 1
}

cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
  fi
  if [ -n "$WM_PID" ] && kill -0 "$WM_PID" 2>/dev/null; then
    kill "$WM_PID" 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  if [ -n "$BUS_PID" ] && kill -0 "$BUS_PID" 2>/dev/null; then
    kill "$BUS_PID" 2>/dev/null || true
  fi
  [ -n "$WORK" ] && rm -rf "$WORK"
}
trap cleanup EXIT

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds, for at most SECONDS; returns 1
# when it never did. The deadlines are generous: a loaded machine with two cores can take
# seconds where an idle one takes milliseconds, and a fast one does not wait for them.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

is_running() { kill -0 "$1" 2>/dev/null; }

# Skips the scenario (exit 77) when a tool it drives the window system with is missing; the
# set-up (scripts/install-deps.sh --test) installs them, never a test.
require_tools() {
  local tool
  for tool in Xvfb xdotool xwininfo xprop import convert openbox wmctrl; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (scripts/install-deps.sh --test installs it)"
      exit 77
    fi
  done
}

# start_session_bus: a session bus of the scenario's own, as a desktop session has one; exports
# DBUS_SESSION_BUS_ADDRESS, and E2E_SESSION_BUS for a run of e2e.sh inside this one. Without a
# bus libdbus starts one for a program under X where dbus-x11 is installed, and leaves its
# address in ~/.dbus, which is no file of the program's; and no scenario reaches the bus of the
# desktop the tests run on. A scenario run on a bus of its own already (dbus-run-session, for
# the accessibility bus) keeps that one.
start_session_bus() {
  if [ -n "${E2E_SESSION_BUS:-}" ]; then
    return
  fi
  if ! command -v dbus-daemon >/dev/null; then
    echo "SKIP: dbus-daemon is missing (scripts/install-deps.sh --test installs it)"
    exit 77
  fi
  local address_file="$WORK/bus-address"
  : >"$address_file"
  dbus-daemon --session --nofork --print-address=3 3>"$address_file" >"$WORK/bus.log" 2>&1 &
  BUS_PID=$!
  bus_known() {
    [ -s "$address_file" ] || ! is_running "$BUS_PID"
  }
  wait_until 60 bus_known || true
  [ -s "$address_file" ] || die "the session bus gave no address: $(cat "$WORK/bus.log")"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$address_file")
  export DBUS_SESSION_BUS_ADDRESS E2E_SESSION_BUS=$DBUS_SESSION_BUS_ADDRESS
}

# start_display WIDTH HEIGHT: a fresh Xvfb on a free display number; exports DISPLAY.
start_display() {
  local width=$1 height=$2 number_file="$WORK/display"
  : >"$number_file"
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset \
    3>"$number_file" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  display_known() {
    [ -s "$number_file" ] || ! is_running "$XVFB_PID"
  }
  wait_until 60 display_known && [ -s "$number_file" ] ||
    die "Xvfb gave no display number: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
}

# start_window_manager: openbox with its stock settings (Alt+F4 closes) on $DISPLAY.
start_window_manager() {
  XDG_CONFIG_HOME="$WORK/config" openbox --sm-disable >"$WORK/wm.log" 2>&1 &
  WM_PID=$!
  wm_running() { wmctrl -m >/dev/null 2>&1; }
  wait_until 60 wm_running || die "the window manager did not start: $(cat "$WORK/wm.log")"
}

# frame_extents ID: prints "LEFT RIGHT TOP BOTTOM" of the window manager's frame, once known.
frame_extents() {
  local line
  extents_known() {
    line=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null || true)
    [[ "$line" == *=* ]]
  }
  wait_until 60 extents_known "$1" || die "the window manager gave no frame extents"
  tr -d ',' <<<"${line#*= }"
}

# activate_window ID: asks the window manager to make the window active until it is, so that
# keys the window manager handles (Alt+F4) act on it.
activate_window() {
  local id=$1
  is_active() {
    xdotool windowactivate "$1" >/dev/null 2>&1 || true
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
  }
  wait_until 60 is_active "$id" || die "the window manager did not make the window active"
}

# start_program: the program on $DISPLAY, with a private runtime folder; sets APP_PID.
start_program() {
  mkdir -p -m 700 "$WORK/runtime"
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$WORK/runtime" \
    "$QUORVANE" >"$WORK/program.out" 2>"$WORK/program.err" &
  APP_PID=$!
}

# find_window: prints the id of the program's visible window titled "Quorvane".
find_window() {
  local id=""
  window_or_end() {
    id=$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Quorvane$' 2>/dev/null | head -n1 || true)
    [ -n "$id" ] || ! is_running "$APP_PID"
  }
  wait_until 90 window_or_end ||
    die "no visible window titled Quorvane; stderr: $(cat "$WORK/program.err")"
  [ -n "$id" ] || die "the program ended early: $(cat "$WORK/program.err")"
  echo "$id"
}

# wait_for_paint ID: waits until the window's client area is drawn (buttons, frames and text
# give more than 8 colours) and looks the same twice in a row.
wait_for_paint() {
  local id=$1 last="" shot="$WORK/paint.png"
  painted() {
    local x y w h now
    read -r x y w h < <(window_geometry "$id")
    grab -window root "$shot"
    now=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -format '%k %#' info:)
    [ "${now%% *}" -gt 8 ] && [ "$now" = "$last" ] && return
    last=$now
    return 1
  }
  wait_until 60 painted || die "the window was not drawn"
}

# grab ARGS...: ImageMagick's import with ARGS, given up after 20 seconds: a window that closes
# while it is grabbed can leave import waiting for ever. A grab given up fails like any other.
grab() {
  timeout 20 import "$@"
}

# pointer_to X Y: moves the pointer to X,Y of the screen and waits for the move; "--sync" alone
# waits 15 seconds for a move that never comes when the pointer is there already.
pointer_to() {
  local now
  now=$(xdotool getmouselocation --shell | awk -F= '/^X=/ { x = $2 } /^Y=/ { y = $2 } END { print x, y }')
  [ "$now" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}

# window_geometry ID: prints "X Y WIDTH HEIGHT" of the window's client area on the screen.
window_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# screenshot NAME: the whole screen into $E2E_OUT/NAME.png; prints the file.
screenshot() {
  local file="$E2E_OUT/$1.png"
  grab -window root "$file"
  echo "$file"
}

# close_window ID: the window system's close request (close box, window menu, Alt+F4).
close_window() {
  "$X_CLOSE_WINDOW" "$1" || die "the close request could not be sent"
}

# expect_exit CODE: waits (at most 60 s) for the program to end with CODE.
expect_exit() {
  local want=$1 rc
  program_ended() { ! is_running "$APP_PID"; }
  wait_until 60 program_ended || die "the program did not end"
  rc=0
  wait "$APP_PID" || rc=$?
  APP_PID=""
  [ "$rc" -eq "$want" ] || die "exit code $rc, expected $want; stderr: $(cat "$WORK/program.err")"
}

# check_window_placement ID SCREEN_W SCREEN_H: client 800 x 300, centred by integer halves of
# the outer size (no window manager here, so outer and client size agree), fixed in size.
check_window_placement() {
  local id=$1 sw=$2 sh=$3 x y w h
  read -r x y w h < <(window_geometry "$id")
  [ "$w" = 800 ] && [ "$h" = 300 ] || die "client area ${w}x${h}, expected 800x300"
  local want_x=$((sw / 2 - 800 / 2)) want_y=$((sh / 2 - 300 / 2))
  [ "$x" = "$want_x" ] && [ "$y" = "$want_y" ] ||
    die "window at $x,$y, expected $want_x,$want_y on a ${sw}x${sh} screen"
  local hints
  hints=$(xprop -id "$id" WM_NORMAL_HINTS)
  grep -q "minimum size: 800 by 300" <<<"$hints" || die "no minimum size 800x300: $hints"
  grep -q "maximum size: 800 by 300" <<<"$hints" || die "no maximum size 800x300: $hints"
}

scenario_window() {
  local sw=1025 sh=769
  start_display "$sw" "$sh"
  start_program
  local id
  id=$(find_window)
  wait_for_paint "$id"  # the first paint, before the screenshot
  check_window_placement "$id" "$sw" "$sh"

  local shot x y w h
  shot=$(screenshot e2e-window)
  read -r x y w h < <(window_geometry "$id")
  # Drawn, not blank: buttons, frames and text give many colours.
  local colours
  colours=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -format '%k' info:)
  [ "$colours" -gt 8 ] || die "the window shows only $colours colours ($shot)"
  echo "screenshot: $shot"

  close_window "$id"
  expect_exit 0
}

scenario_small_screen() {
  start_display 640 200
  start_program
  local id
  id=$(find_window)
  check_window_placement "$id" 640 200  # at -80,-50: not clamped
  close_window "$id"
  expect_exit 0
}

scenario_window_manager() {
  local sw=1025 sh=769
  start_display "$sw" "$sh"
  start_window_manager
  start_program
  local id left right top bottom
  id=$(find_window)
  read -r left right top bottom < <(frame_extents "$id")
  # Centred by the outer size, frame and title bar included, once the frame is known.
  local ow=$((800 + left + right)) oh=$((300 + top + bottom))
  local want_x=$((sw / 2 - ow / 2)) want_y=$((sh / 2 - oh / 2)) x y w h
  placed() {
    read -r x y w h < <(window_geometry "$id")
    [ $((x - left)) = "$want_x" ] && [ $((y - top)) = "$want_y" ]
  }
  wait_until 30 placed || true
  [ "$w" = 800 ] && [ "$h" = 300 ] || die "client area ${w}x${h} in a frame"
  [ $((x - left)) = "$want_x" ] && [ $((y - top)) = "$want_y" ] ||
    die "frame at $((x - left)),$((y - top)), expected $want_x,$want_y (outer ${ow}x${oh})"

  # Motif hints: move and close, no minimise or maximise function or box.
  local motif functions decorations
  motif=$(xprop -id "$id" _MOTIF_WM_HINTS)
  functions=$(awk -F'[=,] *' '{ print $3 }' <<<"$motif")
  decorations=$(awk -F'[=,] *' '{ print $4 }' <<<"$motif")
  (((functions & 0x18) == 0 && (functions & 0x24) == 0x24)) || die "window functions: $motif"
  (((decorations & 0x60) == 0)) || die "window decorations: $motif"
  echo "framed screenshot: $(screenshot e2e-window-framed)"

  # Alt+F4, handled by the window manager, reaches the program as a close request. On a busy
  # machine openbox now and then drops the first key of a freshly focused window (the window is
  # active and focused, and the same key a moment later closes it), so the key is given again
  # while the program still runs; nothing but Alt+F4 is sent.
  activate_window "$id"
  program_ended() { ! is_running "$APP_PID"; }
  for _ in 1 2 3; do
    xdotool key --clearmodifiers alt+F4
    wait_until 10 program_ended && break
  done
  expect_exit 0

  # The close box's request, sent through the window manager.
  start_program
  id=$(find_window)
  frame_extents "$id" >/dev/null  # managed by the window manager, which the request goes to
  wmctrl -i -c "$id"
  expect_exit 0
}

scenario_no_display() {
  local variant err rc
  # DISPLAY unset; then set to a display where no server listens.
  for variant in unset unreachable; do
    rc=0
    if [ "$variant" = unset ]; then
      env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$QUORVANE" \
        >"$WORK/out" 2>"$WORK/err" || rc=$?
    else
      env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711 "$QUORVANE" \
        >"$WORK/out" 2>"$WORK/err" || rc=$?
    fi
    err=$(cat "$WORK/err")
    [ "$rc" -eq 1 ] || die "$variant: exit code $rc, expected 1 (stderr: $err)"
    [ "$(wc -l <"$WORK/err")" -eq 1 ] || die "$variant: expected one line on stderr: $err"
    grep -q '^quorvane: .*grafische Anzeige' "$WORK/err" || die "$variant: message: $err"
    [ ! -s "$WORK/out" ] || die "$variant: wrote to standard output"
    echo "$variant: $err"
  done
  grep -q 'DISPLAY ist nicht gesetzt' <<<"$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$QUORVANE" 2>&1 || true)" || die "the message does not name DISPLAY"
}

main() {
  [ $# -eq 1 ] || die "usage: e2e.sh SCENARIO"
  declare -F "scenario_$1" >/dev/null || die "no scenario $1"
  [ -x "$QUORVANE" ] || die "no program at $QUORVANE"
  WORK=$(mktemp -d)
  require_tools
  start_session_bus
  mkdir -p "$E2E_OUT"
  "scenario_$1"
  echo "e2e $1: passed"
}

# Scenarios of a deletion through the real dialog and window.
# shellcheck source=delete_scenarios.sh
source "$(dirname "${BASH_SOURCE[0]}")/delete_scenarios.sh"

# shellcheck source=context_menu_scenarios.sh
source "$(dirname "${BASH_SOURCE[0]}")/context_menu_scenarios.sh"
# The installed program started from its menu entry.
# shellcheck source=desktop_scenarios.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop_scenarios.sh"
# Scenarios of what the window shows, and what it leaves on disk.
# shellcheck source=window_text_scenarios.sh
source "$(dirname "${BASH_SOURCE[0]}")/window_text_scenarios.sh"
# Scenarios of long work: the progress dialog, Esc, and the close request during a scan.
# shellcheck source=progress_scenarios.sh
source "$(dirname "${BASH_SOURCE[0]}")/progress_scenarios.sh"

# The program over the real accessibility bus, by keyboard alone.
# shellcheck source=accessibility_scenarios.sh
source "$(dirname "${BASH_SOURCE[0]}")/accessibility_scenarios.sh"
# A photo folder cleaned up in the clean-up view, and the way back, over the same bus.
# shellcheck source=clean_up_scenarios.sh
source "$(dirname "${BASH_SOURCE[0]}")/clean_up_scenarios.sh"

# What the window tells over the accessibility bus, as the unprivileged user nobody.
# shellcheck source=told_scenarios.sh
source "$(dirname "${BASH_SOURCE[0]}")/told_scenarios.sh"

main "$@"
