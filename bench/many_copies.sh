#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Trees where one content is shared by thousands of files, so that the pairs grow with the
# square of the files: quorvane-find on 20,000 identical files (199,990,000 pairs) against
# 20,000 distinct files, and the window on 10,000 identical files (49,995,000 pairs). Prints
# the figures as Markdown for bench/RESULTS.md.
#
#   bench/many_copies.sh [--root /tmp/qm] [--build DIR] [--runs 3]
#
# The window runs on the offscreen platform (it paints into memory, as under Xvfb). Nothing
# here runs in ctest or CI.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
# shellcheck source=figures.sh
source "$here/figures.sh"
root=/tmp/qm
build="$source_dir/build"
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "many_copies.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
find_bin="$build/cli/quorvane-find"
window_bin="$build/bench/quorvane-window-bench"
cmake --build "$build" --target quorvane-find quorvane-window-bench >/dev/null

# tree NAME FILES SAME: FILES files of 23 bytes in folders of 1,000; all alike when SAME is 1.
tree() {
  local dir="$root/$1" files=$2 same=$3
  rm -rf "$dir"
  mkdir -p "$dir"
  local folder=0 i
  for ((i = 0; i < files; i++)); do
    if ((i % 1000 == 0)); then
      folder=$((i / 1000))
      mkdir -p "$dir/d$folder"
    fi
    if ((same)); then
      printf 'the same small content\n' >"$dir/d$folder/f$i"
    else
      printf 'distinct content %06d\n' "$i" >"$dir/d$folder/f$i"
    fi
  done
}


# find_figures TREE: median wall seconds and peak RSS (MiB) of quorvane-find TREE >/dev/null.
find_figures() {
  local t=$1 r
  : >"$root/times"
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -f '%e %M' -o "$root/time1" "$find_bin" "$root/$t" >/dev/null
    cat "$root/time1" >>"$root/times"
  done
  wall=$(cut -d' ' -f1 <"$root/times" | median)
  rss=$(cut -d' ' -f2 <"$root/times" | median | awk '{ printf "%.1f", $1 / 1024 }')
}

mkdir -p "$root"
tree same20k 20000 1
tree distinct20k 20000 0

find_figures distinct20k
distinct_wall=$wall distinct_rss=$rss
find_figures same20k
same_wall=$wall same_rss=$rss
lines=$("$find_bin" "$root/same20k" | wc -l)
piped_start=$(date +%s.%N)
bytes=$("$find_bin" "$root/same20k" | wc -c)
piped_wall=$(awk -v a="$piped_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
pairing=$("$find_bin" --stats "$root/same20k" 2>&1 >/dev/null | sed -n 's/^pairing time: //p')
# A sample of lines: the first and the last thousand, each two different files of the tree.
# (head ends quorvane-find early by closing the pipe.)
set +o pipefail
sample_ok=yes
{ "$find_bin" "$root/same20k" | head -n 1000; "$find_bin" "$root/same20k" | tail -n 1000; } |
  awk -F '\t' -v root="$root/same20k/" '
    $1 == $2 || index($1, root) != 1 || index($2, root) != 1 { bad = 1 }
    END { exit bad }' || sample_ok=no
first_file=$("$find_bin" "$root/same20k" | head -n 1 | cut -f 1)
[ "$("$find_bin" "$root/same20k" | head -n 19999 | cut -f 1 | sort -u)" = "$first_file" ] ||
  sample_ok=no
set -o pipefail
# The same pipe fed with the same number of bytes and no pairing at all, for the output's share.
pipe_wall=$( { /usr/bin/time -f '%e' sh -c "head -c $bytes /dev/zero | wc -c >/dev/null"; } 2>&1)

tree same10k 10000 1
: >"$root/window"
for ((r = 0; r < runs; r++)); do
  rm -rf "$root/w" && cp -a "$root/same10k" "$root/w"
  QT_QPA_PLATFORM=offscreen "$window_bin" "$root/w" 2>/dev/null | tr '\n' ' ' >>"$root/window"
  echo >>"$root/window"
done
field() { sed -n "s/.*$1: \([0-9.]*\).*/\1/p" "$root/window" | median; }

cat <<EOF2
## Many copies of one content

Built from $(git -C "$source_dir" log -1 --format='%h "%s"'); $runs runs each, medians; the
machine is shared, so the figures are noisy. Files of 23 bytes in folders of 1,000.

quorvane-find, output to /dev/null:

| tree | pairs | median s | peak MiB |
|---|---:|---:|---:|
| 20,000 distinct files | 0 | $distinct_wall | $distinct_rss |
| 20,000 identical files | $lines | $same_wall | $same_rss |

- Lines counted: $lines (expected 199990000); the first and last 1,000 lines each name two
  different files of the tree, and the first 19,999 lines are the pairs of the first file: $sample_ok.
- Output: $bytes bytes, $(awk -v b="$bytes" -v s="$same_wall" 'BEGIN { printf "%.0f", b / s / 1048576 }') MiB/s; the pairing itself took $pairing of it.
  Through a pipe into wc -c: $piped_wall s; the same number of bytes from /dev/zero through the
  same pipe: $pipe_wall s.
- Peak memory on identical files minus distinct files: $(awk -v a="$same_rss" -v b="$distinct_rss" 'BEGIN { printf "%.1f", a - b }') MiB (bar: within 64 MiB).

The window on 10,000 identical files (49,995,000 pairs), quorvane-window-bench:

| scan and fill, s | End in SameContentList, s | delete one file, s | pairs gone | peak MiB |
|---:|---:|---:|---:|---:|
| $(field scan_and_fill_s) | $(field end_key_s) | $(field delete_s) | $(field pairs_gone) | $(field peak_rss_mib) |

EOF2
rm -rf "$root/same20k" "$root/distinct20k" "$root/same10k" "$root/w" "$root/times" "$root/time1" "$root/window"
