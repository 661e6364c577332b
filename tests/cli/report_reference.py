#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What quorvane-find must print for a tree, worked out from the files' bytes alone.

Usage: report_reference.py [--format pairs|groups|json] [--sort space] [--min-size N]
       [--max-size N] [--exclude PATTERN]... [--stats] FOLDER...
Walks each folder depth first in the order the kernel lists its entries (links are not
followed: the test trees hold none), reads every file whole, and prints the pairs or classes
with the escapes of quorvane-find. --stats prints "bytes reclaimable: N" alone.
"""
import argparse
import fnmatch
import json
import os
import sys


def escaped(raw: bytes) -> str:
    out = []
    i = 0
    while i < len(raw):
        lead = raw[i]
        length = 1 if lead < 0x80 else 2 if 0xC0 <= lead < 0xE0 else 3 if 0xE0 <= lead < 0xF0 else 4
        try:
            char = raw[i:i + length].decode("utf-8")
        except UnicodeDecodeError:
            out.append("\\x%02x" % lead)
            i += 1
            continue
        code = ord(char)
        if char == "\\":
            out.append("\\\\")
        elif char == "\t":
            out.append("\\t")
        elif char == "\n":
            out.append("\\n")
        elif code < 0x20 or code == 0x7F or 0x80 <= code <= 0x9F:
            out.extend("\\x%02x" % b for b in raw[i:i + length])
        else:
            out.append(char)
        i += length
    return "".join(out)


def size_of(text: str) -> int:
    units = {"K": 1, "M": 2, "G": 3, "T": 4}
    if text[-1].upper() in units:
        return int(text[:-1]) * 1024 ** units[text[-1].upper()]
    return int(text)


def path_matches(pattern: str, below: str) -> bool:
    """fnmatch with FNM_PATHNAME: "/" only matches "/"."""
    text = "/" + below if pattern.startswith("/") else below
    parts, texts = pattern.split("/"), text.split("/")
    return len(parts) == len(texts) and all(
        fnmatch.fnmatchcase(t, p) for p, t in zip(parts, texts))


def walk(root: bytes, args, records):
    names = [p.encode() for p in args.exclude if "/" not in p]
    paths = [p for p in args.exclude if "/" in p]

    def visit(folder: bytes):
        with os.scandir(folder) as entries:
            listed = list(entries)
        for entry in listed:
            path = folder + b"/" + entry.name
            below = path[len(root) + 1:].decode("utf-8", "surrogateescape")
            if any(fnmatch.fnmatchcase(entry.name, p) for p in names):
                continue
            if any(path_matches(p, below) for p in paths):
                continue
            if entry.is_dir(follow_symlinks=False):
                visit(path)
                continue
            status = os.stat(path)
            if args.min_size is not None and status.st_size < size_of(args.min_size):
                continue
            if args.max_size is not None and status.st_size > size_of(args.max_size):
                continue
            records.append((path, status.st_size, (status.st_dev, status.st_ino)))

    visit(root)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--format", default="pairs")
    parser.add_argument("--sort")
    parser.add_argument("--min-size")
    parser.add_argument("--max-size")
    parser.add_argument("--exclude", action="append", default=[])
    parser.add_argument("--stats", action="store_true")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    roots = [os.path.abspath(f).encode() for f in args.folders]
    real = [os.path.realpath(r) for r in roots]
    kept = []
    for i, r in enumerate(real):
        inside = any(j != i and (r == o and j < i or r.startswith(o + b"/") or o == b"/")
                     for j, o in enumerate(real))
        if not inside:
            kept.append(roots[i])
    records = []
    for root in kept:
        walk(root, args, records)
    contents = {}
    for pos, (path, size, _) in enumerate(records):
        if size > 0:
            with open(path, "rb") as f:
                contents.setdefault(f.read(), []).append(pos)
    out = sys.stdout.buffer
    if args.format == "pairs" and not args.stats:
        lines = []
        for positions in contents.values():
            distinct = len({records[p][2] for p in positions})
            space = (distinct - 1) * records[positions[0]][1]
            for i, a in enumerate(positions):
                for b in positions[i + 1:]:
                    if records[a][2] != records[b][2]:
                        # Class by class by space with --sort space, else by the pair alone.
                        key = (-space, positions[0]) if args.sort == "space" else ()
                        lines.append((key, a, b))
        for _, a, b in sorted(lines):
            out.write((escaped(records[a][0]) + "\t" + escaped(records[b][0]) + "\n").encode())
        return
    classes = []
    for positions in contents.values():
        files, seen = [], set()
        for pos in positions:
            if records[pos][2] not in seen:
                seen.add(records[pos][2])
                files.append(pos)
        if len(files) >= 2:
            classes.append(files)
    classes.sort(key=lambda files: files[0])
    space = lambda files: (len(files) - 1) * records[files[0]][1]
    if args.stats:
        out.write(b"bytes reclaimable: %d\n" % sum(space(c) for c in classes))
        return
    if args.sort == "space":
        classes.sort(key=lambda files: -space(files))
    for files in classes:
        paths = [escaped(records[pos][0]) for pos in files]
        if args.format == "json":
            line = json.dumps({"size": records[files[0]][1], "files": paths}, ensure_ascii=False)
            out.write((line + "\n").encode())
        else:
            out.write(("".join(p + "\n" for p in paths) + "\n").encode())


if __name__ == "__main__":
    main()
