#!/usr/bin/env python3
"""Rewrite quoted includes of headers under src/ to their folder form (link/com232.h).

Run from the repository root; idempotent. Generated form headers (ui_*.h) stay as they are.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
src = root / "src"
headers = {p.name: p.relative_to(src).as_posix() for p in src.rglob("*.h")}
include = re.compile(r'^(\s*#\s*include\s+")([^"]+)(")', re.M)


def rewrite(match):
    name = match.group(2)
    target = headers.get(pathlib.PurePosixPath(name).name)
    if target is None or name.startswith("ui_"):
        return match.group(0)
    return match.group(1) + target + match.group(3)


dirs = sys.argv[1:] or ["src", "sim", "tests", "bench"]
for d in dirs:
    for path in (root / d).rglob("*"):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8")
        # The simulator's own headers share names with the program's (parameterFrame.h):
        # inside sim/ only includes that do not name a sim file are rewritten.
        local = {p.name for p in path.parent.glob("*.h")} if d == "sim" else set()
        new = include.sub(lambda m: m.group(0) if pathlib.PurePosixPath(m.group(2)).name in local else rewrite(m), text)
        if new != text:
            path.write_text(new, encoding="utf-8")
