#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Gives every source file of the repository the licence's SPDX line in its header comment (the
# first line of it, after a "#!" line): "//" in C++, "#" in scripts and CMake, '.\"' in the
# manual pages. Files that have the line already are left alone, so it can run again after new
# files came. Usage: scripts/spdx-lines.py [--check]   (--check: list the files without it, and
# exit 1 if there are any)
import os
import subprocess
import sys

LINE = "SPDX-License-Identifier: GPL-3.0-or-later"


def comment_for(path):
    name = os.path.basename(path)
    if name.endswith((".cpp", ".h", ".h.in")):
        return "// "
    if name.endswith(".1.in"):
        return '.\\" '
    if name.endswith((".sh", ".py", ".cmake", ".supp")) or name == "CMakeLists.txt":
        return "# "
    if path == ".ci/run":
        return "# "
    return None


def main():
    check = "--check" in sys.argv[1:]
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                          capture_output=True, text=True).stdout.strip()
    os.chdir(root)
    files = subprocess.run(["git", "ls-files"], check=True, capture_output=True,
                           text=True).stdout.split("\n")
    missing = []
    for path in files:
        prefix = comment_for(path) if path else None
        if prefix is None or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        lines = data.split(b"\n")
        if any(LINE.encode() in line for line in lines[:5]):
            continue
        missing.append(path)
        if check:
            continue
        at = 1 if lines and lines[0].startswith(b"#!") else 0
        lines.insert(at, (prefix + LINE).encode())
        with open(path, "wb") as f:
            f.write(b"\n".join(lines))
    for path in missing:
        print(path)
    return 1 if check and missing else 0


if __name__ == "__main__":
    sys.exit(main())
