#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times quorvane-find against jdupes, fdupes, rmlint and rdfind on seeded trees (warm cache,
# median of N runs per tool, peak RSS, ratio to jdupes), checks that every tool listed the same
# pairs, times the pairing pass on a million-record catalogue, and writes bench/RESULTS.md.
#
#   bench/run.sh [--trees "a b c e"] [--runs 5] [--seed 1] [--scale-a X] [--scale-b X]
#                [--scale-c X] [--scale-e X] [--root /tmp/qb] [--build DIR] [--results FILE]
#                [--quorvane-find PATH] [--bench-binary PATH] [--keep] [--reuse] [--no-d]
#                [--tools "quorvane jdupes ..."] [--baseline PATH] [--cpus LIST] [--cold]
#                [--memory] [--scale-m X] [--window-bench PATH] [--baseline-window PATH]
#
# Trees are written one at a time below --root and deleted after their runs unless --keep;
# --reuse takes a tree kept by an earlier run of the same seed and scale instead of writing it.
# --baseline times a second quorvane-find (an earlier build, as "baseline") beside the first.
# --cpus runs every tool under taskset -c LIST (for instance 0,1 for two cores). --cold empties
# the page cache before every run (as root: echo 3 > /proc/sys/vm/drop_caches) and skips the
# warming run.
# --memory adds section M: tree a at --scale-m X and at four times X, the peak memory of
# quorvane-find, the baseline, jdupes and the window (quorvane-window-bench --no-delete; a second
# window binary with --baseline-window) on both, the growth per added file, and the walk's and the
# pairing pass's own peaks (quorvane-bench memory). The window binaries must know --no-delete.
# Nothing here runs in ctest or CI: the figures depend on the machine and on its load.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
# shellcheck source=figures.sh
source "$here/figures.sh"
trees="a b c e"
runs=5
seed=1
scale_a=1
scale_b=1
scale_c=1
scale_e=1
root=/tmp/qb
build="$source_dir/build-bench"
results="$here/RESULTS.md"
quorvane_find=""
bench=""
keep=0
reuse=0
run_d=1
tool_list="quorvane jdupes fdupes rmlint rdfind"
baseline=""
cpus=""
cold=0
memory=0
scale_m=1
window_bench=""
baseline_window=""
while [ $# -gt 0 ]; do
  case "$1" in
    --trees) trees="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --scale-a) scale_a="$2"; shift 2 ;;
    --scale-b) scale_b="$2"; shift 2 ;;
    --scale-c) scale_c="$2"; shift 2 ;;
    --scale-e) scale_e="$2"; shift 2 ;;
    --root) root="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --quorvane-find) quorvane_find="$2"; shift 2 ;;
    --bench-binary) bench="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --reuse) reuse=1; shift ;;
    --tools) tool_list="$2"; shift 2 ;;
    --baseline) baseline="$(realpath "$2")"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --cold) cold=1; shift ;;
    --no-d) run_d=0; shift ;;
    --memory) memory=1; shift ;;
    --scale-m) scale_m="$2"; shift 2 ;;
    --window-bench) window_bench="$(realpath "$2")"; shift 2 ;;
    --baseline-window) baseline_window="$(realpath "$2")"; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

"$source_dir/scripts/install-deps.sh" --bench

if [ -z "$bench" ] || [ -z "$quorvane_find" ]; then
  echo "== building into $build"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset default -B "$build" -S "$source_dir" -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$build" --target quorvane-bench quorvane-find >/dev/null
  if [ "$memory" -eq 1 ] && [ -z "$window_bench" ]; then
    cmake --build "$build" --target quorvane-window-bench >/dev/null 2>&1 || true
  fi
fi
if [ "$memory" -eq 1 ] && [ -z "$window_bench" ] && [ -x "$build/bench/quorvane-window-bench" ]; then
  window_bench="$build/bench/quorvane-window-bench"
fi
# The source the binaries were built from, as it stood when the run began.
built_from=$(git -C "$source_dir" log -1 --format='%h "%s"' 2>/dev/null || echo unknown)
dirty=$(git -C "$source_dir" status --porcelain -- core cli 2>/dev/null | wc -l)
[ -n "$bench" ] || bench="$build/bench/quorvane-bench"
[ -n "$quorvane_find" ] || quorvane_find="$build/cli/quorvane-find"
bench="$(realpath "$bench")"
quorvane_find="$(realpath "$quorvane_find")"

started=$(date -u '+%Y-%m-%d %H:%M')
root="$(realpath -m "$root")"
work="$root/out"
mkdir -p "$work"
# Tools that leave files in the working folder (rmlint, rdfind) leave them here.
cd "$work"
log="$work/run.log"
: >"$log"
say() { echo "$*" | tee -a "$log"; }

# The command line of one tool on one tree. Every tool leaves out empty files (jdupes and
# rdfind by default, fdupes -n, rmlint counts them as another kind of lint than duplicates,
# which -T df leaves out) and the trees hold no hard links, so all must list the same pairs.
tool_command() {
  local tool="$1" tree="$2"
  case "$tool" in
    quorvane) cmd=("$quorvane_find" "$tree") ;;
    baseline) cmd=("$baseline" "$tree") ;;
    jdupes) cmd=(jdupes -r -q "$tree") ;;
    fdupes) cmd=(fdupes -r -n -q "$tree") ;;
    rmlint) cmd=(rmlint -T df -o fdupes:stdout "$tree") ;;
    rdfind) cmd=(rdfind -dryrun true -outputname "$work/rdfind.results" "$tree") ;;
  esac
}
tool_listing() {  # the file that holds the tool's listing after a run
  case "$1" in
    rdfind) echo "$work/rdfind.results" ;;
    *) echo "$work/$1.out" ;;
  esac
}
tool_format() {
  case "$1" in
    quorvane | baseline) echo tabs ;;
    rdfind) echo rdfind ;;
    *) echo groups ;;
  esac
}
read -r -a tools <<<"$tool_list"
if [ -n "$baseline" ]; then tools=(quorvane baseline "${tools[@]:1}"); fi
pin=()
if [ -n "$cpus" ]; then pin=(taskset -c "$cpus"); fi
drop_caches() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

# Runs one tool once; appends "wall_seconds peak_kib exit_status" to $work/<kind>.<tool>.times
# when a kind is given. Wall time comes from bash's microsecond clock around the run, peak RSS
# from GNU time.
run_tool() {
  local tool="$1" tree="$2" kind="${3:-}" status=0 start stop wall rss
  tool_command "$tool" "$tree"
  if [ "$cold" -eq 1 ]; then drop_caches; fi
  start=$EPOCHREALTIME
  "${pin[@]}" /usr/bin/time -f '%e %M' -o "$work/time.txt" "${cmd[@]}" >"$work/$tool.out" 2>"$work/$tool.err" || status=$?
  stop=$EPOCHREALTIME
  wall=$(awk -v a="$start" -v b="$stop" 'BEGIN { printf "%.4f", b - a }')
  rss=$(tail -n 1 "$work/time.txt" | awk '{ print $2 }')
  if [ -n "$kind" ]; then
    echo "$wall $rss $status" >>"$work/$kind.$tool.times"
  fi
  if [ "$status" -ne 0 ]; then
    say "   $tool exited with $status: $(head -c 300 "$work/$tool.err")"
  fi
}

median_of() {  # median_of FILE COLUMN: the median of a column of a .times file
  awk -v c="$2" '{ print $c }' "$1" | median
}

free_bytes() { df --output=avail -B1 "$(dirname "$root")" | tail -n 1; }

declare -A summary

bench_tree() {
  local kind="$1" scale tree="$root/$1" need
  case "$kind" in
    a) scale=$scale_a; need=$(awk -v s="$scale_a" 'BEGIN { printf "%d", s * 5.5e9 }') ;;
    b) scale=$scale_b; need=$(awk -v s="$scale_b" 'BEGIN { printf "%d", s * 3.5e9 }') ;;
    c) scale=$scale_c; need=$(awk -v s="$scale_c" 'BEGIN { printf "%d", s * 10.5e9 }') ;;
    e) scale=$scale_e; need=$(awk -v s="$scale_e" 'BEGIN { printf "%d", s * 1.8e9 }') ;;
  esac
  local kept="$root/$kind.seed$seed.scale$scale.plan"
  if [ "$reuse" -eq 1 ] && [ -f "$kept" ] && [ -d "$tree" ]; then
    cp "$kept" "$work/$kind.plan"
    say "== tree $kind (scale $scale, seed $seed): kept from an earlier run in $tree"
  else
    rm -f "$kept"
    if [ "$(free_bytes)" -lt "$need" ]; then
      say "!! tree $kind needs about $need bytes free, $(free_bytes) available: lower --scale-$kind"
      exit 1
    fi
    rm -rf "$tree"
    say "== tree $kind (scale $scale, seed $seed): generating into $tree"
    local t0=$EPOCHREALTIME
    "$bench" gen-tree --kind "$kind" --seed "$seed" --scale "$scale" --out "$tree" >"$work/$kind.plan"
    sync
    say "   written in $(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s: $(tr '\n' ' ' <"$work/$kind.plan")"
    if [ "$keep" -eq 1 ]; then cp "$work/$kind.plan" "$kept"; fi
  fi
  "$bench" candidate-bytes "$tree" >"$work/$kind.candidates"
  summary[$kind.load]="$(cut -d' ' -f1-3 /proc/loadavg)"

  if [ "$cold" -eq 0 ]; then
    say "   warming the cache (one untimed run of each tool)"
    for tool in "${tools[@]}"; do run_tool "$tool" "$tree"; done
  fi
  for tool in "${tools[@]}"; do : >"$work/$kind.$tool.times"; done
  for ((r = 1; r <= runs; ++r)); do
    # Tools take turns within a round, so a disturbance hits all of them alike.
    for tool in "${tools[@]}"; do run_tool "$tool" "$tree" "$kind"; done
    say "   round $r: $(for tool in "${tools[@]}"; do printf '%s %ss  ' "$tool" "$(tail -n 1 "$work/$kind.$tool.times" | cut -d' ' -f1)"; done)"
  done
  summary[$kind.load_after]="$(cut -d' ' -f1-3 /proc/loadavg)"

  # The listings of the last timed round, as sets of pairs.
  for tool in "${tools[@]}"; do
    "$bench" pairs --format "$(tool_format "$tool")" "$(tool_listing "$tool")" >"$work/$kind.$tool.pairs" || : >"$work/$kind.$tool.pairs"
  done

  # quorvane-find's own account of the search, which --stats writes on standard error.
  "${pin[@]}" "$quorvane_find" --stats "$tree" >/dev/null 2>"$work/$kind.stats" || true

  if [ "$keep" -eq 0 ]; then rm -rf "$tree"; fi
}

# Section M: one tree a at one scale. Peak RSS and wall time of the command-line tools (run_tool,
# kind m1 or m4), of the window binaries (their own peak_rss_mib, scan_and_fill_s and the resident
# size before the scan) and the stage peaks of quorvane-bench memory.
memory_tree() {
  local label="$1" scale="$2" tree="$root/$1" need
  need=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 5.5e9 }')
  if [ "$(free_bytes)" -lt "$need" ]; then
    say "!! tree $label needs about $need bytes free, $(free_bytes) available: lower --scale-m"
    exit 1
  fi
  rm -rf "$tree"
  say "== M: tree a at scale $scale: generating into $tree"
  "$bench" gen-tree --kind a --seed "$seed" --scale "$scale" --out "$tree" >"$work/$label.plan"
  sync
  summary[$label.load]="$(cut -d' ' -f1-3 /proc/loadavg)"
  local mtools=(quorvane)
  if [ -n "$baseline" ]; then mtools+=(baseline); fi
  mtools+=(jdupes)
  for tool in "${mtools[@]}"; do run_tool "$tool" "$tree"; : >"$work/$label.$tool.times"; done
  local windows=()
  if [ -n "$window_bench" ]; then windows+=("window:$window_bench"); fi
  if [ -n "$baseline_window" ]; then windows+=("baseline-window:$baseline_window"); fi
  for entry in "${windows[@]}"; do : >"$work/$label.${entry%%:*}.window"; done
  for ((r = 1; r <= runs; ++r)); do
    for tool in "${mtools[@]}"; do run_tool "$tool" "$tree" "$label"; done
    for entry in "${windows[@]}"; do
      { QT_QPA_PLATFORM=offscreen "${pin[@]}" "${entry#*:}" --no-delete "$tree" 2>/dev/null || true; } |
        tr '\n' ' ' >>"$work/$label.${entry%%:*}.window"
      echo >>"$work/$label.${entry%%:*}.window"
    done
    say "   round $r: $(for tool in "${mtools[@]}"; do printf '%s %ss %sKiB  ' "$tool" "$(tail -n 1 "$work/$label.$tool.times" | cut -d' ' -f1)" "$(tail -n 1 "$work/$label.$tool.times" | cut -d' ' -f2)"; done)"
  done
  "${pin[@]}" "$bench" memory "$tree" >"$work/$label.stages" 2>&1 || true
  summary[$label.load_after]="$(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$keep" -eq 0 ]; then rm -rf "$tree"; fi
}

if [ "$memory" -eq 1 ]; then
  memory_tree m1 "$scale_m"
  memory_tree m4 "$(awk -v s="$scale_m" 'BEGIN { print s * 4 }')"
fi

if [ "$run_d" -eq 1 ]; then
  say "== D: pairing pass on catalogues of distinct sizes"
  "$bench" pairing-scale --records 250000,500000,1000000 --runs 5 | tee "$work/d.txt" | tee -a "$log"
fi
for kind in $trees; do bench_tree "$kind"; done

# ---- RESULTS.md ---------------------------------------------------------------------------
plan_value() { awk -v k="$2" '$1 == k { print $2 }' "$work/$1.plan"; }
cand_value() { awk -v k="$2" '$1 == k { print $2 }' "$work/$1.candidates"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
bytes_read() {  # the "bytes read" line of quorvane-find --stats
  awk -F': ' '$1 == "bytes read" { print $2 + 0; exit }' "$work/$1.stats"
}
verdict() { if [ "$1" = 1 ]; then echo "**met**"; else echo "**not met**"; fi; }

declare -A bar_text=(
  [a]="wall time at most 0.5 of jdupes', peak memory no more than jdupes'"
  [b]="wall time at most 0.5 of jdupes'"
  [c]="wall time at most 0.6 of jdupes', bytes read no more than the candidate files hold"
  [e]="wall time at most 0.3 of jdupes' (0.5 on two cores)"
)
declare -A tree_text=(
  [a]="200,000 files of 0 to 64 KiB in 12,000 folders, about 15 % in groups of 2 to 5 copies, 1 % empty"
  [b]="20,000 files over 300 sizes of 8 to 256 KiB; per size 0 to 4 exact copies, the rest own bytes (30 %) or one byte changed at the start, middle or end (70 %)"
  [c]="40 files of 50 to 400 MiB: 8 identical pairs, 8 same-size pairs differing in one byte (start, middle, last byte), 8 of a size of their own"
  [e]="20,000 files in 6 sizes of 48 to 80 KiB (about 1.3 GB); per size 0 to 4 exact copies, the rest own bytes (30 %) or one byte changed at the start, middle or end (70 %)"
)

{
  echo "# Benchmark results"
  echo
  echo "Written by \`bench/run.sh\` (run from $started to $(date -u '+%H:%M UTC')); every figure below was measured in that run."
  echo
  echo "## Machine"
  echo
  echo "- Cores (nproc): $(nproc)"
  echo "- CPU: $(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
  echo "- Memory: $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "- Kernel: $(uname -r); file system of the trees: $(df --output=fstype "$(dirname "$root")" | tail -n 1)"
  echo "- Tools: $(jdupes -v | head -n 1); fdupes $(fdupes -v | awk '{ print $2 }'); rmlint $(rmlint --version 2>&1 | head -n 1 | awk '{ print $2 }'); $(rdfind -v | sed 's/This is //')"
  echo "- quorvane-find: built (RelWithDebInfo) from $built_from$([ "$dirty" -eq 0 ] || echo ", with $dirty uncommitted files in core/ and cli/")"
  echo
  if [ -n "$cpus" ]; then echo "- Every tool ran under \`taskset -c $cpus\`."; fi
  if [ "$cold" -eq 1 ]; then echo "- Cold caches: \`sync; echo 3 > /proc/sys/vm/drop_caches\` before every run, and no warming run."; fi
  if [ -n "$baseline" ]; then echo "- baseline: a second quorvane-find, $baseline, timed in the same rounds."; fi
  echo
  echo "Method: trees written by \`quorvane-bench gen-tree\` (seed $seed), then one untimed run of each tool to"
  echo "warm the page cache, then $runs rounds in which each tool runs once, in turn. Figures are medians"
  echo "over the $runs runs: wall time (bash clock around the run), peak RSS (GNU time %M). Ratio = tool's"
  echo "median wall time / jdupes' median wall time from the same run. Listings go to a file."
  echo "Command lines: \`quorvane-find DIR\`, \`jdupes -r -q DIR\`, \`fdupes -r -n -q DIR\`,"
  echo "\`rmlint -T df -o fdupes:stdout DIR\`, \`rdfind -dryrun true -outputname FILE DIR\`."
  echo "\"Same pairs\" compares each tool's listing, expanded to a sorted set of unordered path pairs,"
  echo "with jdupes' set and with the pairs the generator planned."
  echo "Other work (builds and tests of other developers) may have run on the machine at the same time;"
  echo "the load average is given per tree."
  echo
  for kind in $trees; do
    [ -f "$work/$kind.jdupes.times" ] || continue
    j_wall=$(median_of "$work/$kind.jdupes.times" 1)
    j_rss=$(median_of "$work/$kind.jdupes.times" 2)
    expected=$(plan_value "$kind" expected_pairs)
    echo "## Tree $kind"
    echo
    scale_var="scale_$kind"
    echo "${tree_text[$kind]}$([ "${!scale_var}" = 1 ] || echo " (scale ${!scale_var})")."
    echo "Generated: $(plan_value "$kind" files) files, $(plan_value "$kind" folders) folders, $(plan_value "$kind" bytes) bytes,"
    echo "$(plan_value "$kind" empty_files) empty, $(plan_value "$kind" files_in_copy_groups) files in copy groups, $expected planned pairs."
    echo "Load average before / after the timed runs: ${summary[$kind.load]} / ${summary[$kind.load_after]}."
    echo
    echo "| tool | median s | peak MiB | ratio to jdupes | same pairs? |"
    echo "|---|---:|---:|---:|---|"
    for tool in "${tools[@]}"; do
      wall=$(median_of "$work/$kind.$tool.times" 1)
      rss=$(median_of "$work/$kind.$tool.times" 2)
      failed=$(awk '$3 != 0' "$work/$kind.$tool.times" | wc -l)
      count=$(wc -l <"$work/$kind.$tool.pairs")
      if cmp -s "$work/$kind.$tool.pairs" "$work/$kind.jdupes.pairs" && [ "$count" = "$expected" ]; then
        same="yes ($count pairs)"
      else
        missing=$(comm -23 "$work/$kind.jdupes.pairs" "$work/$kind.$tool.pairs" | wc -l)
        extra=$(comm -13 "$work/$kind.jdupes.pairs" "$work/$kind.$tool.pairs" | wc -l)
        same="**no**: $count pairs, $missing of jdupes' missing, $extra extra (planned $expected)"
      fi
      [ "$failed" -eq 0 ] || same="$same; $failed runs failed"
      echo "| $tool | $wall | $(mib "$rss") | $(ratio "$wall" "$j_wall") | $same |"
    done
    echo
    q_wall=$(median_of "$work/$kind.quorvane.times" 1)
    q_rss=$(median_of "$work/$kind.quorvane.times" 2)
    q_ratio=$(ratio "$q_wall" "$j_wall")
    q_same=0
    cmp -s "$work/$kind.quorvane.pairs" "$work/$kind.jdupes.pairs" && q_same=1
    case "$kind" in
      a) ok=$(awk -v r="$q_ratio" -v q="$q_rss" -v j="$j_rss" 'BEGIN { print (r <= 0.5 && q <= j) ? 1 : 0 }') ;;
      b) ok=$(awk -v r="$q_ratio" 'BEGIN { print (r <= 0.5) ? 1 : 0 }') ;;
      e) ok=$(awk -v r="$q_ratio" -v two="$([ "$cpus" = 0,1 ] && echo 1 || echo 0)" 'BEGIN { print (r <= (two ? 0.5 : 0.3)) ? 1 : 0 }') ;;
      c)
        read_bytes=$(bytes_read c)
        cand=$(cand_value c candidate_bytes)
        ok=$(awk -v r="$q_ratio" -v b="${read_bytes:-999999999999999}" -v c="$cand" 'BEGIN { print (r <= 0.6 && b <= c) ? 1 : 0 }')
        echo "Bytes read by quorvane-find (--stats): ${read_bytes:-not reported}; the candidate files (non-empty files whose size another file shares: $(cand_value c candidate_files) files) hold $cand bytes$( [ -n "$read_bytes" ] && echo " (read / candidate = $(ratio "$read_bytes" "$cand"))")."
        echo
        ;;
    esac
    [ "$q_same" = 1 ] || ok=0
    echo "Bar ${kind^^}: ${bar_text[$kind]}, same pairs as the peers. quorvane-find: ratio $q_ratio, peak $(mib "$q_rss") MiB vs jdupes $(mib "$j_rss") MiB: $(verdict "$ok")."
    echo
    echo "quorvane-find --stats:"
    echo
    echo '```'
    cat "$work/$kind.stats"
    echo '```'
    echo
  done
  if [ -f "$work/d.txt" ] && [ "$run_d" -eq 1 ]; then
    echo "## D: pairing pass, a catalogue of distinct sizes"
    echo
    echo "\`quorvane-bench pairing-scale\`: FindDuplicatePairs on an in-memory catalogue of n records with"
    echo "pairwise distinct sizes (a shuffled 1..n; the files do not exist, none is opened), 5 runs each."
    echo
    echo "| records | median s | min s | max s | pairs |"
    echo "|---:|---:|---:|---:|---:|"
    grep -v '^records' "$work/d.txt" | grep -v '^#' | awk -F'\t' '{ printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }'
    grep '^#' "$work/d.txt" | sed 's/^# /Note: /' || true
    echo
    t250=$(awk -F'\t' '$1 == 250000 { print $2 }' "$work/d.txt")
    t1m=$(awk -F'\t' '$1 == 1000000 { print $2 }' "$work/d.txt")
    if [ -n "$t1m" ]; then
      growth=$(ratio "$t1m" "$t250")
      ok=$(awk -v t="$t1m" -v g="$growth" 'BEGIN { print (t < 1.0 && g <= 6) ? 1 : 0 }')
      echo "Bar D: a million records well under a second, growing linearly. 1M: ${t1m} s; 1M / 250k = $growth (4 is linear): $(verdict "$ok")."
    else
      echo "Bar D: a million records well under a second: **not met** (the run stopped before 1M)."
    fi
    echo
  fi
  if [ "$memory" -eq 1 ]; then
    window_field() {  # median of one field over the runs of a window binary
      sed -n "s/.*$2: \([0-9.]*\).*/\1/p" "$1" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    }
    stage() { awk -F': ' -v k="$2" '$1 == k { print $2 }' "$work/$1.stages"; }
    n1=$(plan_value m1 files)
    n4=$(plan_value m4 files)
    slope() { awk -v a="$1" -v b="$2" -v n1="$n1" -v n4="$n4" 'BEGIN { printf "%.0f", (b - a) * 1024 / (n4 - n1) }'; }
    j1=$(median_of "$work/m1.jdupes.times" 2)
    echo "## M: peak memory per file"
    echo
    echo "Tree a (as above) at scale $scale_m and at four times that: $n1 and $n4 files. Peak RSS: GNU time %M"
    echo "for the command-line tools, the window's own peak (getrusage) for quorvane-window-bench --no-delete"
    echo "(the scan until both lists are filled and painted, End in SameContentList); medians of $runs runs."
    echo "Growth per added file = (peak at $n4 - peak at $n1) / ($n4 - $n1) files."
    echo "Load average before / after: ${summary[m1.load]} / ${summary[m1.load_after]} (small tree), ${summary[m4.load]} / ${summary[m4.load_after]} (large tree)."
    echo
    echo "| program | peak MiB, $n1 files | peak MiB, $n4 files | growth per added file, bytes | small tree peak / jdupes' | median s, $n1 | median s, $n4 |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    mtools=(quorvane)
    if [ -n "$baseline" ]; then mtools+=(baseline); fi
    mtools+=(jdupes)
    for tool in "${mtools[@]}"; do
      p1=$(median_of "$work/m1.$tool.times" 2)
      p4=$(median_of "$work/m4.$tool.times" 2)
      echo "| $tool | $(mib "$p1") | $(mib "$p4") | $(slope "$p1" "$p4") | $(ratio "$p1" "$j1") | $(median_of "$work/m1.$tool.times" 1) | $(median_of "$work/m4.$tool.times" 1) |"
      summary[$tool.slope]=$(slope "$p1" "$p4")
      summary[$tool.ratio]=$(ratio "$p1" "$j1")
    done
    for w in window baseline-window; do
      if [ "$w" = window ]; then [ -n "$window_bench" ] || continue; else [ -n "$baseline_window" ] || continue; fi
      w1=$(awk -v m="$(window_field "$work/m1.$w.window" peak_rss_mib)" 'BEGIN { printf "%d", m * 1024 }')
      w4=$(awk -v m="$(window_field "$work/m4.$w.window" peak_rss_mib)" 'BEGIN { printf "%d", m * 1024 }')
      c1=$(awk -v m="$(window_field "$work/m1.$w.window" rss_before_scan_mib)" 'BEGIN { printf "%d", m * 1024 }')
      echo "| $w (before the scan: $(mib "$c1") MiB) | $(mib "$w1") | $(mib "$w4") | $(slope "$w1" "$w4") | $(ratio "$((w1 - c1))" "$j1") without that | $(window_field "$work/m1.$w.window" scan_and_fill_s) | $(window_field "$work/m4.$w.window" scan_and_fill_s) |"
      summary[$w.slope]=$(slope "$w1" "$w4")
      summary[$w.ratio]=$(ratio "$((w1 - c1))" "$j1")
    done
    echo
    echo "Stages of one search (\`quorvane-bench memory\`: peak RSS of the walk, then, with the peak reset, of"
    echo "the pairing pass; the catalogue's parts as it holds them after the walk):"
    echo
    echo "| figure | $n1 files | $n4 files | growth per added file, bytes |"
    echo "|---|---:|---:|---:|"
    for k in start_rss_kib walk_peak_kib after_walk_rss_kib pairing_peak_kib; do
      a=$(stage m1 "$k"); b=$(stage m4 "$k")
      [ -n "$a" ] && echo "| ${k%_kib} (MiB) | $(mib "$a") | $(mib "$b") | $(slope "$a" "$b") |"
    done
    for k in catalogue_record_bytes catalogue_text_bytes catalogue_folder_bytes; do
      a=$(stage m1 "$k"); b=$(stage m4 "$k")
      [ -n "$a" ] && echo "| ${k%_bytes} (bytes per file) | $(awk -v x="$a" -v n="$n1" 'BEGIN { printf "%.1f", x / n }') | $(awk -v x="$b" -v n="$n4" 'BEGIN { printf "%.1f", x / n }') | $(awk -v a="$a" -v b="$b" -v n1="$n1" -v n4="$n4" 'BEGIN { printf "%.1f", (b - a) / (n4 - n1) }') |"
    done
    echo
    ok=$(awk -v s="${summary[quorvane.slope]}" -v r="${summary[quorvane.ratio]}" -v ws="${summary[window.slope]:-0}" -v wr="${summary[window.ratio]:-0}" 'BEGIN { print (s <= 100 && r <= 0.5 && ws <= 100 && wr <= 0.5) ? 1 : 0 }')
    echo "Bar M: growth at most 100 bytes per added file and the small tree's peak at most half of jdupes', for quorvane-find and the window (less its resident size before the scan). quorvane-find: ${summary[quorvane.slope]} bytes, ${summary[quorvane.ratio]}; window: ${summary[window.slope]:-not run} bytes, ${summary[window.ratio]:-not run}: $(verdict "$ok")."
    echo
  fi
} >"$results"
say "== wrote $results"
