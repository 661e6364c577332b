#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cold reads on a simulated rotating disk (../shared/hdd_sim: a FUSE file system that charges
# seek and transfer time per request, under a loop device and ext4, in a private mount
# namespace): quorvane-find with every core and as on two (get_nprocs() made to say 2 by
# ../shared/hdd_sim/nprocs_shim.c), an earlier build beside it, jdupes, and cat in walk order, in
# inode order and in the order of the files' first extents, each run from a cold cache (the
# simulator's file system remounted), for the default model and for a 4 ms base seek, on a tree
# written file by file ("together") and on one whose files were made in one order and written in
# another ("apart"). Writes its own section of bench/RESULTS.md (between the hdd-sim markers),
# leaving the rest of the file as it is.
#
#   bench/hdd_sim.sh [--sim DIR] [--work DIR] [--files N] [--runs R] [--quorvane-find PATH]
#                    [--baseline PATH] [--baseline-name TEXT] [--results FILE]
#                    [--models "default base_us=4000"] [--layouts "together apart"]
#                    [--no-jdupes]
#
# Needs root (mount namespaces, loop devices, FUSE), libfuse3-dev, fuse3, e2fsprogs, util-linux
# and jdupes (scripts/install-deps.sh --bench). Nothing here runs in ctest or CI.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
sim="$(realpath -m "$source_dir/../shared/hdd_sim")"
[ -d "$sim" ] || sim=/work/shared/hdd_sim
work=/tmp/quorvane-hdd-sim
files=8000
runs=3
quorvane_find=""
baseline=""
baseline_name=""
results="$here/RESULTS.md"
models="default base_us=4000"
layouts="together apart"
jdupes=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sim) sim="$(realpath "$2")"; shift 2 ;;
    --work) work="$(realpath -m "$2")"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --quorvane-find) quorvane_find="$(realpath "$2")"; shift 2 ;;
    --baseline) baseline="$(realpath "$2")"; shift 2 ;;
    --baseline-name) baseline_name="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --models) models="$2"; shift 2 ;;
    --layouts) layouts="$2"; shift 2 ;;
    --no-jdupes) jdupes=0; shift ;;
    *) echo "hdd_sim.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "hdd_sim.sh: needs root (mount namespaces, loop devices, FUSE)" >&2
  exit 1
fi
for tool in jdupes pkg-config mkfs.ext4 losetup fusermount3; do
  command -v "$tool" >/dev/null || { echo "hdd_sim.sh: $tool is missing (scripts/install-deps.sh --bench)" >&2; exit 1; }
done
if [ -z "$quorvane_find" ]; then
  build="$source_dir/build-release"
  [ -f "$build/CMakeCache.txt" ] || cmake --preset release -S "$source_dir" >/dev/null
  cmake --build "$build" --target quorvane-find >/dev/null
  quorvane_find="$build/cli/quorvane-find"
fi
built_from=$(git -C "$source_dir" log -1 --format='%h "%s"' 2>/dev/null || echo unknown)
started=$(date -u '+%Y-%m-%d %H:%M')
mkdir -p "$work"
log="$work/runs.log"
: >"$log"

# The tools, as label and command line; each runs in the simulator's work folder. "-2": as on a
# machine of two cores.
tools=(cat-walk cat-inode cat-phys quorvane quorvane-2)
[ -z "$baseline" ] || tools+=(baseline baseline-2)
[ "$jdupes" = 0 ] || tools+=(jdupes)
shim="$work/nprocs_shim.so"
gcc -O2 -shared -fPIC -o "$shim" "$sim/nprocs_shim.c"
two="env LD_PRELOAD='$shim' NPROCS=2"
command_of() {
  case "$1" in
    cat-walk) echo "xargs -0 cat < walk.lst > /dev/null" ;;
    cat-inode) echo "xargs -0 cat < inode.lst > /dev/null" ;;
    cat-phys) echo "xargs -0 cat < phys.lst > /dev/null" ;;
    quorvane) echo "'$quorvane_find' --quiet ro/tree > /dev/null" ;;
    quorvane-2) echo "$two '$quorvane_find' --quiet ro/tree > /dev/null" ;;
    baseline) echo "'$baseline' --quiet ro/tree > /dev/null" ;;
    baseline-2) echo "$two '$baseline' --quiet ro/tree > /dev/null" ;;
    jdupes) echo "jdupes -r -q ro/tree > /dev/null" ;;
  esac
}

for layout in $layouts; do
  for model in $models; do
    options=""
    [ "$model" = default ] || options="$model"
    case_="$layout/$model"
    dir="$work/$layout-$model"
    echo "== layout $layout, model $model: setting up $files files in $dir"
    LAYOUT=$layout "$sim/setup.sh" "$dir" "$files" "$options" >"$work/setup.$layout-$model.log" 2>&1
    # The files in the order of their inode numbers (the place a pass without extents goes by).
    "$sim/ns.sh" "$dir" sh -c "find ro/tree -type f -printf '%i %p\0' | sort -z -n | sed -z 's/^[0-9]* //' > inode.lst"
    for ((r = 1; r <= runs; ++r)); do
      for tool in "${tools[@]}"; do
        line=$("$sim/ns.sh" "$dir" "$sim/measure.sh" "$case_/$tool" sh -c "$(command_of "$tool")" 2>&1 | grep 'rc=' || true)
        echo "$line" | tee -a "$log"
      done
    done
    # The listings must agree: quorvane-find's pairs with all cores, on two, and the baseline's.
    "$sim/ns.sh" "$dir" sh -c "'$quorvane_find' --quiet ro/tree" | sort >"$work/$layout-$model.quorvane.pairs"
    "$sim/ns.sh" "$dir" sh -c "$two '$quorvane_find' --quiet ro/tree" | sort >"$work/$layout-$model.quorvane-2.pairs"
    [ -z "$baseline" ] || "$sim/ns.sh" "$dir" sh -c "'$baseline' --quiet ro/tree" | sort >"$work/$layout-$model.baseline.pairs"
    "$sim/teardown.sh" "$dir"
  done
done

# ---- the section of RESULTS.md -------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() {  # label, key -> the values of key=... over the runs of label
  awk -v l="$1" -v k="$2" '$1 == l { for (i = 2; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == k) { v = kv[2]; sub("s$", "", v); print v } } }' "$log"
}
wall_of() {  # the wall figure sits after "wall=" possibly padded: take the next field then
  awk -v l="$1" '$1 == l { for (i = 2; i <= NF; ++i) if ($i ~ /^wall=/) { v = $i; sub("wall=", "", v); if (v == "") v = $(i + 1); sub("s$", "", v); print v } }' "$log"
}
section() {
  echo "<!-- hdd-sim begin -->"
  echo "## Cold reads on a simulated rotating disk"
  echo
  echo "Written by \`bench/hdd_sim.sh\` (run from $started to $(date -u '+%H:%M UTC')); every figure in this section was measured in that run."
  echo "The disk: \`shared/hdd_sim\` (FUSE simulator under a loop device and ext4, read-only, in a private"
  echo "mount namespace): one head, a request that starts where the last ended costs only its transfer"
  echo "(150 KiB per ms), any other a seek of base + 6 ms x min(1, distance / 1 GiB) unless reading"
  echo "through the gap is cheaper; requests served first come, first served. Models: \"default\" is a"
  echo "2 ms base seek, \"base_us=4000\" a 4 ms base seek. Tree: $files files of 1 to 64 KiB (whole KiB,"
  echo "so every file shares its size), 15 % copies, in 128 folders, written in shuffled order"
  echo "(\`mktree.py\`, seed 1); layout \"together\": each file made and written in turn, so that inode"
  echo "numbers follow the data; \"apart\": every file made empty in one order, then written and synced"
  echo "in another, so that they do not. Each run starts cold: the simulator's file system is unmounted, the loop"
  echo "device's buffers flushed, and mounted again (\`measure.sh\`). $runs runs of each tool in turn per"
  echo "model; medians. quorvane: built from $built_from${baseline:+; baseline: ${baseline_name:-$baseline}}."
  echo "cat-walk: \`xargs -0 cat\` over the files in \`find\`'s order; cat-inode: in the order of their"
  echo "inode numbers; cat-phys: in the order of their first extents (FIEMAP): what reading order can"
  echo "approach. \"-2\": the program as on two cores (\`nprocs_shim.c\`, NPROCS=2: two threads, and the"
  echo "open-file budget of two). Ratio: to cat-phys."
  echo
  for layout in $layouts; do
  for model in $models; do
    echo "### Layout $layout, model $model"
    echo
    echo "| tool | median s | min s | max s | simulated s | requests | seeks | ratio to cat-phys |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
    c="$layout/$model"
    phys=$(wall_of "$c/cat-phys" | median)
    for tool in "${tools[@]}"; do
      l="$c/$tool"
      w=$(wall_of "$l" | median)
      lo=$(wall_of "$l" | sort -g | head -n 1)
      hi=$(wall_of "$l" | sort -g | tail -n 1)
      simms=$(field "$l" sim_ms | median)
      reads=$(field "$l" reads | median)
      seeks=$(field "$l" seeks | median)
      ratio=$(awk -v a="$w" -v b="$phys" 'BEGIN { printf "%.2f", a / b }')
      echo "| $tool | $w | $lo | $hi | $(awk -v m="$simms" 'BEGIN { printf "%.2f", m / 1000 }') | $reads | $seeks | $ratio |"
    done
    echo
    for q in quorvane quorvane-2; do
      t=$(wall_of "$c/$q" | median)
      ok=$(awk -v a="$t" -v b="$phys" 'BEGIN { print (a <= 1.3 * b) ? "**met**" : "**not met**" }')
      echo "$q at most 1.3x cat-phys: $t s against $phys s: $ok."
    done
    same="yes"
    cmp -s "$work/$layout-$model.quorvane.pairs" "$work/$layout-$model.quorvane-2.pairs" || same="**no**"
    if [ -n "$baseline" ] && ! cmp -s "$work/$layout-$model.quorvane.pairs" "$work/$layout-$model.baseline.pairs"; then same="**no**"; fi
    echo "Pairs ($(wc -l <"$work/$layout-$model.quorvane.pairs")) the same on two cores${baseline:+ and with the baseline}: $same."
    echo
  done
  done
  echo "<!-- hdd-sim end -->"
}
section >"$work/section.md"
if grep -q '<!-- hdd-sim begin -->' "$results" 2>/dev/null; then
  awk -v f="$work/section.md" '
    /<!-- hdd-sim begin -->/ { while ((getline line < f) > 0) print line; skip = 1; next }
    /<!-- hdd-sim end -->/ { skip = 0; next }
    !skip { print }' "$results" >"$results.new"
  mv "$results.new" "$results"
else
  { echo; cat "$work/section.md"; } >>"$results"
fi
echo "== wrote the hdd-sim section of $results"
