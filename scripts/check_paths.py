#!/usr/bin/env python3
"""Checks that src/ converts between paths and strings only through the
platform layer.

The program's strings are UTF-8.  On Windows a std::filesystem::path made
from a std::string, or turned into one with .string(), goes through the
narrow code page, so Chinese names break; platform::path_from_utf8 and
platform::path_to_utf8 (and path_to_utf8_generic) are right everywhere.
This check runs with the Linux tests; the Windows build's path guard
(scripts/path_guard.py) also catches the implicit conversions, which a text
search cannot see.

Refused outside src/base/platform_*.cpp (comments and string contents do not
count):
  .string() .generic_string() .u8string() .generic_u8string() .native()
  u8path(...)
  fs::path(x) / std::filesystem::path(x) with x not a string literal
  a narrow literal with non-ASCII characters appended to a path: dir / "名字"
  (write platform::path_from_utf8("名字"))

Usage: check_paths.py [--root DIR]
Exit code 0 when nothing is found, 1 otherwise (each finding as FILE:LINE: text).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXEMPT = {"src/base/platform_posix.cpp", "src/base/platform_win.cpp"}
ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inc")

RULES = [
    (re.compile(r"(?:\.|->)(?:generic_)?(?:u8)?string\(\)|(?:\.|->)native\(\)"),
     "a path turned into a string: use platform::path_to_utf8"),
    (re.compile(r"\bu8path\s*\("), "u8path: use platform::path_from_utf8"),
    (re.compile(r"(?<![\w:])(?:std::filesystem|fs)::path\s*\(\s*(?![\")])"),
     "a path made from a string: use platform::path_from_utf8"),
    (re.compile(r"/\s*\(?\s*\"N\""), "a non-ASCII name appended to a path: use platform::path_from_utf8(\"...\")"),
]


def masked(line, state):
    """The line without comments, each narrow string literal replaced by "A"
    (ASCII) or "N" (other characters); u8 literals by u8"A".  `state` carries
    an open block comment to the next line."""
    out = []
    i = 0
    n = len(line)
    while i < n:
        if state["block"]:
            end = line.find("*/", i)
            if end < 0:
                return "".join(out)
            state["block"] = False
            i = end + 2
            continue
        c = line[i]
        if line.startswith("//", i):
            break
        if line.startswith("/*", i):
            state["block"] = True
            i += 2
            continue
        if c == "'":
            j = i + 1
            while j < n and line[j] != "'":
                j += 2 if line[j] == "\\" else 1
            out.append("'c'")
            i = j + 1
            continue
        if c == '"':
            raw = i > 0 and line[i - 1] == "R"
            if raw:
                m = re.match(r'"([^(]*)\(', line[i:])
                close = ")" + (m.group(1) if m else "") + '"'
                end = line.find(close, i)
                j = end + len(close) - 1 if end >= 0 else n
            else:
                j = i + 1
                while j < n and line[j] != '"':
                    j += 2 if line[j] == "\\" else 1
            text = line[i + 1:j]
            out.append('"N"' if any(ord(ch) > 127 for ch in text) else '"A"')
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def check(root):
    findings = []
    src = os.path.join(root, "src")
    for dirpath, _, files in os.walk(src):
        for f in sorted(files):
            if not f.endswith(ENDINGS):
                continue
            path = os.path.join(dirpath, f)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if rel in EXEMPT:
                continue
            state = {"block": False}
            with open(path, encoding="utf-8", errors="replace") as fh:
                for no, line in enumerate(fh, 1):
                    code = masked(line.rstrip("\n"), state)
                    # u8"..." literals are fine: they become paths as UTF-8 everywhere.
                    code = code.replace('u8"N"', 'u8"A"')
                    for rule, why in RULES:
                        if rule.search(code):
                            findings.append("%s:%d: %s: %s" % (rel, no, why, line.strip()))
    return findings


def main(argv):
    root = ROOT
    if "--root" in argv:
        root = argv[argv.index("--root") + 1]
    findings = check(root)
    for f in findings:
        print(f)
    if findings:
        print("check_paths: %d narrow path conversion(s) in src/ (see scripts/check_paths.py)" % len(findings))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
