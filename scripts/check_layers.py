#!/usr/bin/env python3
"""Checks the include graph of the project floor by floor.

Every top-level folder of src/ is one node, and so are bench/, fuzz/ and
tests/.  An include counts when the file it names lies in another node.  The
graph must have no cycle, and every include must point to a folder on a lower
floor than the including one (FLOORS below, top first).  Folders on the same
floor may not include each other.

Usage: check_layers.py [--graph] [--root DIR]
  --graph prints the edges with their counts; --root checks another tree.
Exit code 0 when the graph keeps the layering, 1 otherwise.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Top floor first.  A folder may include only folders on floors below its own.
FLOORS = [
    ["tests", "bench", "fuzz"],
    ["src/app"],
    ["src/desktop", "src/cli", "src/web"],
    ["src/ui"],
    ["src/fakeplayers", "src/merge", "src/sitegen", "src/servers", "src/scripts", "src/update"],
    ["src/versions", "src/items", "src/zones"],
    ["src/core", "src/shell"],
    ["src/base"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inc", ".in")


def node_of(path):
    rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
    parts = rel.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return "src/" + parts[1]
    if parts[0] in ("tests", "bench", "fuzz"):
        return parts[0]
    return None


def resolve(including, name):
    """The file an include names: next to the including file, then under
    src/ and tests/ (the include roots the build uses)."""
    for base in (os.path.dirname(including), os.path.join(ROOT, "src"), os.path.join(ROOT, "tests")):
        cand = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(cand):
            return cand
    return None


def edges():
    found = {}
    for top in ("src", "tests", "bench", "fuzz"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = [d for d in dirnames if d not in ("node_modules",)]
            for f in filenames:
                if not f.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(dirpath, f)
                src = node_of(path)
                if src is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
                for name in INCLUDE.findall(text):
                    target = resolve(path, name)
                    if target is None:
                        continue
                    dst = node_of(target)
                    if dst is None or dst == src:
                        continue
                    found.setdefault((src, dst), []).append(
                        "%s -> %s" % (os.path.relpath(path, ROOT), name))
    return found


def floor_of(node):
    for i, floor in enumerate(FLOORS):
        if node in floor:
            return i
    return None


def main():
    global ROOT
    if "--root" in sys.argv:
        ROOT = os.path.abspath(sys.argv[sys.argv.index("--root") + 1])
    graph = edges()
    problems = []
    for (src, dst), where in sorted(graph.items()):
        fs, fd = floor_of(src), floor_of(dst)
        if fs is None or fd is None:
            missing = src if fs is None else dst
            problems.append("%s: folder has no floor in scripts/check_layers.py (%s)" % (missing, where[0]))
        elif fd <= fs:
            problems.append("%s includes %s, which is not below it: %s" % (src, dst, "; ".join(where[:3])))
    # A cycle implies an include that is not downward, but say it plainly.
    adj = {}
    for (src, dst) in graph:
        adj.setdefault(src, set()).add(dst)
    state = {}

    def visit(n, stack):
        state[n] = 1
        for m in sorted(adj.get(n, ())):
            if state.get(m) == 1:
                problems.append("cycle: " + " -> ".join(stack[stack.index(m):] + [m]) if m in stack else "cycle at " + m)
            elif m not in state:
                visit(m, stack + [m])
        state[n] = 2

    for n in sorted(adj):
        if n not in state:
            visit(n, [n])
    if "--graph" in sys.argv:
        for (src, dst), where in sorted(graph.items()):
            print("%-18s -> %-18s %d" % (src, dst, len(where)))
    for p in problems:
        print(p)
    print("layers: %d folders, %d edges, %d problems" % (
        len({n for e in graph for n in e}), len(graph), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
