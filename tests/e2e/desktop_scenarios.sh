# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a desktop starts it: installed into a temporary DESTDIR, started by the Exec
# line of its installed menu entry. Its window carries the program's icon in every rendered
# size meant for windows and the window class the entry names, by which task bars match the
# two. Sourced by e2e.sh; needs BUILD_DIR (the build to install) and ICON_SIZES.

scenario_desktop_entry() {
  : "${BUILD_DIR:?the build to install}" "${ICON_SIZES:?}"
  local root="$WORK/root"
  DESTDIR=$root cmake --install "$BUILD_DIR" --prefix /usr >"$WORK/install.log" 2>&1 ||
    die "cmake --install: $(cat "$WORK/install.log")"
  local entry
  entry=$(ls "$root"/usr/share/applications/*.desktop) || die "no desktop entry installed"
  local exec_line wm_class
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  [ -n "$exec_line" ] || die "the desktop entry has no Exec line"

  start_display 1024 768
  # The Exec line as a launcher runs it: looked up in PATH, with no file argument.
  QUORVANE=$(PATH="$root/usr/bin" command -v "$exec_line") ||
    die "Exec=$exec_line is not an installed program"
  start_program
  local id
  id=$(find_window)

  local class icon_sizes size
  class=$(xprop -id "$id" WM_CLASS)
  [[ "$class" == *"\"$wm_class\"" ]] || die "window class $class, the entry says $wm_class"
  icon_sizes=$(xprop -len 100000000 -id "$id" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)).*/\1x\2/p')
  for size in $ICON_SIZES; do
    grep -qx "${size}x${size}" <<<"$icon_sizes" ||
      die "the window icon has no ${size}x${size} image (it has: $(echo $icon_sizes))"
  done

  close_window "$id"
  expect_exit 0
}
