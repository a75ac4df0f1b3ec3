#!/usr/bin/env python3
"""The narrow path conversion check on the project itself and on small trees
that break it (or only look as if they did)."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_paths.py")


def run(root=None):
    args = [sys.executable, SCRIPT] + (["--root", root] if root else [])
    p = subprocess.run(args, capture_output=True, text=True)
    return p.returncode, p.stdout


def tree(text, name="src/core/a.cpp"):
    root = tempfile.mkdtemp()
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text)
    return root


def main():
    failures = []
    code, out = run()
    if code != 0:
        failures.append("the project converts paths narrowly:\n" + out)
    # (what, source line, whether it is refused)
    cases = [
        ("string()", 'std::string s = p.string();\n', True),
        ("filename().string()", 'auto n = it->path().filename().string();\n', True),
        ("generic_string()", 'return rel.generic_string();\n', True),
        ("->string()", 'log(record_path->string());\n', True),
        ("u8string()", 'auto u = p.u8string();\n', True),
        ("native()", 'use(p.native());\n', True),
        ("u8path", 'auto p = fs::u8path(text);\n', True),
        ("fs::path from a variable", 'auto p = fs::path(text) / "x";\n', True),
        ("std::filesystem::path from a call", 'return std::filesystem::path(base_dir());\n', True),
        ("a Chinese literal after /", 'auto p = dir / "服务器列表.txt";\n', True),
        ("a Chinese string expression after /", 'auto p = dir / ("从库" + n);\n', True),
        ("through the platform layer", 'auto s = platform::path_to_utf8(p.filename());\n', False),
        ("the generic form", 'auto s = platform::path_to_utf8_generic(rel);\n', False),
        ("a path from the platform layer", 'auto p = platform::path_from_utf8(text) / platform::path_from_utf8("名字");\n', False),
        ("an ASCII literal after /", 'auto p = dir / "DBServer";\n', False),
        ("a u8 literal after /", 'auto p = dir / u8"服务器列表.txt";\n', False),
        ("an empty path", 'fs::path none = fs::path();\n', False),
        ("fs::path of a literal", 'auto p = fs::path("Envir");\n', False),
        ("a string's own str()", 'return out.str();\n', False),
        ("in a comment", '// p.string() converts narrowly\nint x = 1;  /* fs::path(text) */\n', False),
        ("inside a string literal", 'const char* why = "call .string() here";\n', False),
        ("a division of numbers", 'double r = a / (b + "N"[0]);\n', False),
    ]
    for what, text, refused in cases:
        code, out = run(tree(text))
        if code != (1 if refused else 0):
            failures.append("%s: exit %d, want %d\n%s" % (what, code, 1 if refused else 0, out))
        elif refused and "src/core/a.cpp:" not in out:
            failures.append("%s: the finding does not name the file and line:\n%s" % (what, out))
    # The platform layer itself is where the narrow conversions live.
    code, out = run(tree('std::string path_to_utf8(const fs::path& p) { return p.string(); }\n',
                         "src/base/platform_posix.cpp"))
    if code != 0:
        failures.append("the platform layer is refused:\n" + out)
    for f in failures:
        print("FAIL " + f)
    total = 2 + len(cases)
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
