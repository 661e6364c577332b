# SPDX-License-Identifier: GPL-3.0-or-later
# Shell helpers around slow_fs, sourced by the tests that need long work. SLOW_FS is the
# path of the built slow_fs.

SLOW_FS_PID=""
SLOW_FS_MOUNT=""

# make_pair_tree DIR FOLDERS FILES: FOLDERS folders of FILES small files each, with one pair
# of equal files per folder; every other file has bytes of its own.
make_pair_tree() {
  local dir=$1 folders=$2 files=$3 i j
  for i in $(seq "$folders"); do
    mkdir -p "$dir/d$i"
    for j in $(seq "$files"); do
      printf 'file %s in folder %s\n' "$j" "$i" >"$dir/d$i/f$j"
    done
    printf 'pair of folder %s\n' "$i" >"$dir/d$i/pair-a"
    printf 'pair of folder %s\n' "$i" >"$dir/d$i/pair-b"
  done
}

# mount_slow SOURCE MOUNTPOINT DELAY_US: mounts the slow mirror; returns 1 when this machine
# cannot mount FUSE file systems.
mount_slow() {
  mkdir -p "$2"
  "$SLOW_FS" "$1" "$2" "$3" >/dev/null 2>&1 &
  SLOW_FS_PID=$!
  SLOW_FS_MOUNT=$2
  local deadline=$((SECONDS + 60))  # a loaded machine can take long to start it
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -q " $2 fuse" /proc/mounts && return 0
    kill -0 "$SLOW_FS_PID" 2>/dev/null || break
    sleep 0.05
  done
  SLOW_FS_PID=""
  return 1
}

unmount_slow() {
  if [ -n "$SLOW_FS_PID" ]; then
    fusermount3 -u "$SLOW_FS_MOUNT" 2>/dev/null || umount -l "$SLOW_FS_MOUNT" 2>/dev/null || true
    wait "$SLOW_FS_PID" 2>/dev/null || true
    SLOW_FS_PID=""
  fi
}
