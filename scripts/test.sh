#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the normal, the sanitizer and the Release build, and runs
# every test in each. Exits non-zero when anything fails. A failing build stops at once; failing
# tests do not stop the other builds' tests, and the end repeats each build's ctest summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test

jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
summary=()
failed=0
for preset in default asan release; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  status=0
  # No test found is a failure, not a pass.
  ctest --preset "$preset" -j "$jobs" --no-tests=error 2>&1 | tee "$log" || status=$?
  summary+=("$preset: $(grep -E 'tests passed|No tests were found' "$log" || echo "ctest ended with $status")")
  [ "$status" -eq 0 ] || failed=1
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
