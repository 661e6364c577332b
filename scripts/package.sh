#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building the package needs and makes quorvane_<version>_<arch>.deb in the
# source folder: a fresh Release build of the programs alone, then CPack (see the "package"
# presets in CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
cmake --workflow --preset package --fresh
