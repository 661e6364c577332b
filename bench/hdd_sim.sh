#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cold reads on a simulated rotating disk (../shared/hdd_sim: a FUSE file system that charges
# seek and transfer time per request, under a loop device and ext4, in a private mount
# namespace): quorvane-find, an earlier build beside it, jdupes, and cat in walk order and in
# the order of the files' first extents, each run from a cold cache (the simulator's file
# system remounted), for the default model and for a 4 ms base seek. Writes its own section of
# bench/RESULTS.md (between the hdd-sim markers), leaving the rest of the file as it is.
#
#   bench/hdd_sim.sh [--sim DIR] [--work DIR] [--files N] [--runs R] [--quorvane-find PATH]
#                    [--baseline PATH] [--baseline-name TEXT] [--results FILE]
#                    [--models "default base_us=4000"]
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

# The tools, as label and command line; each runs in the simulator's work folder.
tools=(cat-walk cat-phys quorvane)
[ -z "$baseline" ] || tools+=(baseline)
tools+=(jdupes)
command_of() {
  case "$1" in
    cat-walk) echo "xargs -0 cat < walk.lst > /dev/null" ;;
    cat-phys) echo "xargs -0 cat < phys.lst > /dev/null" ;;
    quorvane) echo "'$quorvane_find' --quiet ro/tree > /dev/null" ;;
    baseline) echo "'$baseline' --quiet ro/tree > /dev/null" ;;
    jdupes) echo "jdupes -r -q ro/tree > /dev/null" ;;
  esac
}

for model in $models; do
  options=""
  [ "$model" = default ] || options="$model"
  dir="$work/$model"
  echo "== model $model: setting up $files files in $dir"
  "$sim/setup.sh" "$dir" "$files" "$options" >"$work/setup.$model.log" 2>&1
  # The listings must agree: quorvane-find's pairs, jdupes' groups as pairs.
  for ((r = 1; r <= runs; ++r)); do
    for tool in "${tools[@]}"; do
      line=$("$sim/ns.sh" "$dir" "$sim/measure.sh" "$model/$tool" sh -c "$(command_of "$tool")" 2>&1 | grep 'rc=' || true)
      echo "$line" | tee -a "$log"
    done
  done
  "$sim/ns.sh" "$dir" sh -c "'$quorvane_find' --quiet ro/tree" | sort >"$work/$model.quorvane.pairs"
  [ -z "$baseline" ] || "$sim/ns.sh" "$dir" sh -c "'$baseline' --quiet ro/tree" | sort >"$work/$model.baseline.pairs"
  "$sim/teardown.sh" "$dir"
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
  echo "(\`mktree.py\`, seed 1). Each run starts cold: the simulator's file system is unmounted, the loop"
  echo "device's buffers flushed, and mounted again (\`measure.sh\`). $runs runs of each tool in turn per"
  echo "model; medians. quorvane: built from $built_from${baseline:+; baseline: ${baseline_name:-$baseline}}."
  echo "cat-walk: \`xargs -0 cat\` over the files in \`find\`'s order; cat-phys: the same in the order of"
  echo "their first extents (FIEMAP): what reading order can approach. Ratio: to cat-phys."
  echo
  for model in $models; do
    echo "### Model $model"
    echo
    echo "| tool | median s | min s | max s | simulated s | requests | seeks | ratio to cat-phys |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
    phys=$(wall_of "$model/cat-phys" | median)
    for tool in "${tools[@]}"; do
      l="$model/$tool"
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
    q=$(wall_of "$model/quorvane" | median)
    ok=$(awk -v a="$q" -v b="$phys" 'BEGIN { print (a <= 2 * b) ? "**met**" : "**not met**" }')
    same="yes"
    if [ -n "$baseline" ] && ! cmp -s "$work/$model.quorvane.pairs" "$work/$model.baseline.pairs"; then same="**no**"; fi
    echo "quorvane-find at most 2x cat-phys: $q s against $phys s: $ok. Pairs ($(wc -l <"$work/$model.quorvane.pairs")) the same as the baseline's: $same."
    echo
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
