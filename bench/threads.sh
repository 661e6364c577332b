#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Warm runs of quorvane-find with every thread count against its own choice, on all cores and on
# eight, four and two (taskset -c 0-7, 0-3, 0,1), beside find: the wall and system time of each, medians of rounds in which
# every variant runs once in turn. A thread count is given to the program through
# ../shared/hdd_sim/nprocs_shim.c (get_nprocs(), behind std::thread::hardware_concurrency, made to
# say N; affinity masks do not change it). Prints a Markdown table per tree and core set.
#
#   bench/threads.sh --quorvane-find PATH [--runs 10] [--counts "1 2 4 8 15"] TREE...
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
sim="$(realpath -m "$here/../../shared/hdd_sim")"
[ -d "$sim" ] || sim=/work/shared/hdd_sim
runs=10
counts="1 2 4 8 $(nproc)"
quorvane_find=""
trees=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quorvane-find) quorvane_find="$(realpath "$2")"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --counts) counts="$2"; shift 2 ;;
    *) trees+=("$(realpath "$1")"); shift ;;
  esac
done
[ -n "$quorvane_find" ] && [ ${#trees[@]} -gt 0 ] || { echo "usage: threads.sh --quorvane-find PATH TREE..." >&2; exit 2; }
shim="$(mktemp -d)/nprocs_shim.so"
gcc -O2 -shared -fPIC -o "$shim" "$sim/nprocs_shim.c"
python3 - "$quorvane_find" "$shim" "$runs" "$counts" "${trees[@]}" <<'PY'
import os, subprocess, sys, time
qf, shim, runs, counts, trees = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split(), sys.argv[5:]
def timed(argv, env):
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    return time.perf_counter() - start, usage.ru_stime, status
def median(v):
    v = sorted(v); return v[len(v) // 2]
for tree in trees:
    for cpus in (None, "0-7", "0-3", "0,1"):
        pin = ["taskset", "-c", cpus] if cpus else []
        usable = len(os.sched_getaffinity(0)) if not cpus else {"0-7": 8, "0-3": 4, "0,1": 2}[cpus]
        variants = [("find", pin + ["find", tree, "-type", "f"], None)]
        variants.append(("quorvane-find, its own choice", pin + [qf, "--quiet", tree], None))
        for n in counts:
            if int(n) <= usable:
                env = dict(os.environ, LD_PRELOAD=shim, NPROCS=n)
                label = f"quorvane-find, {n} thread{'s' if n != '1' else ''}"
                variants.append((label, pin + [qf, "--quiet", tree], env))
        for _, argv, env in variants:                       # warm the caches
            timed(argv, env or os.environ)
        figures = {label: [] for label, _, _ in variants}
        for _ in range(runs):
            for label, argv, env in variants:
                wall, sys_s, status = timed(argv, env or os.environ)
                figures[label].append((wall, sys_s))
        load = open("/proc/loadavg").read().split()[:3]
        print(f"\n{os.path.basename(tree)}, {'taskset -c ' + cpus if cpus else 'all ' + str(usable) + ' cores'} "
              f"({runs} rounds; load average after: {' '.join(load)})\n")
        print("| variant | median wall ms | median system s |")
        print("|---|---:|---:|")
        best = None
        for label, _, _ in variants:
            w = median([f[0] for f in figures[label]]); s = median([f[1] for f in figures[label]])
            print(f"| {label} | {w * 1000:.0f} | {s:.2f} |")
            if "thread" in label and (best is None or w < best[1]):
                best = (label, w, s)
        own = figures["quorvane-find, its own choice"]
        w = median([f[0] for f in own]); s = median([f[1] for f in own])
        met = w <= 1.05 * best[1] and s <= 1.5 * best[2]
        print(f"\nBest count: {best[0]} ({best[1] * 1000:.0f} ms, {best[2]:.2f} s system). Its own choice: "
              f"{w / best[1]:.2f}x the wall, {s / best[2]:.2f}x the system time: "
              f"{'**met**' if met else '**not met**'} (at most 1.05x and 1.5x).")
PY
