#!/usr/bin/env python3
"""The layering check on the project itself and on small trees that break it."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_layers.py")


def run(root=None):
    args = [sys.executable, SCRIPT] + (["--root", root] if root else [])
    p = subprocess.run(args, capture_output=True, text=True)
    return p.returncode, p.stdout


def tree(files):
    root = tempfile.mkdtemp()
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as fh:
            fh.write(text)
    return root


def main():
    failures = []
    code, out = run()
    if code != 0:
        failures.append("the project breaks its layering:\n" + out)
    base = {"src/base/a.h": "int a();\n", "src/core/c.h": '#include "base/a.h"\n'}
    cases = [
        ("downward includes", {}, 0, None),
        ("a lower floor including a higher one", {"src/base/b.cpp": '#include "core/c.h"\n'}, 1,
         "src/base includes src/core"),
        ("two folders of one floor", {"src/cli/x.cpp": '#include "web/w.h"\n', "src/web/w.h": "\n"}, 1,
         "src/cli includes src/web"),
        ("logic including a window", {"src/core/d.cpp": '#include "desktop/workbench/w.h"\n',
                                      "src/desktop/workbench/w.h": "\n"}, 1, "src/core includes src/desktop"),
        ("a folder with no floor", {"src/extra/e.cpp": '#include "base/a.h"\n'}, 1, "src/extra: folder has no floor"),
        ("an include next to the including file", {"src/core/d.cpp": '#include "c.h"\n'}, 0, None),
    ]
    for name, extra, want, text in cases:
        files = dict(base)
        files.update(extra)
        code, out = run(tree(files))
        if code != want or (text and text not in out):
            failures.append("%s: exit %d (want %d)\n%s" % (name, code, want, out))
    for f in failures:
        print("FAIL " + f)
    print("%d passed, %d failed" % (1 + len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
