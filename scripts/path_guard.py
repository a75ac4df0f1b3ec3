#!/usr/bin/env python3
"""Writes a copy of the compiler's <bits/fs_path.h> in which every narrow
conversion between std::filesystem::path and std::string is deprecated.

The program's strings are UTF-8, but on Windows a path made from a
std::string (or turned into one with .string()) goes through the narrow code
page, so Chinese names break.  Every such conversion must go through
platform::path_from_utf8 / path_to_utf8.  Built with this copy first on the
include path and -Werror, a conversion that bypasses them does not compile.

Deprecated here:
  - path from std::string, std::string_view, char* and const char* (string
    literals stay allowed: they are ASCII names; a literal with other
    characters is caught by scripts/check_paths.py), in the constructor,
    =, assign, /=, append, += and concat; so also every implicit conversion
    of a string where a path is expected (dir / name, fs::exists(text), ...);
  - path.string(), path.generic_string() and streaming a path with <<;
  - with --posix also native(), the conversion to std::string and the +=
    of narrow strings, which are narrow only on POSIX.

Usage: path_guard.py SOURCE_FS_PATH_H OUTPUT_FS_PATH_H [--posix]
Exit code 0 when written, 1 when the header does not have the expected shape
(another compiler version: the caller then builds without the guard).
"""
import os
import re
import sys

NARROW = '''
  // (path guard) The narrow sources: strings, string views and char pointers.
  template<typename _Tp>
    inline constexpr bool __lzk_narrow = !is_array_v<_Tp>
      && (is_same_v<decay_t<_Tp>, char*> || is_same_v<decay_t<_Tp>, const char*>
          || is_same_v<_Tp, std::string> || is_same_v<_Tp, std::string_view>);
'''
TO_PATH = '[[deprecated("a UTF-8 string becomes a path only through platform::path_from_utf8")]]'
FROM_PATH = '[[deprecated("a path becomes a UTF-8 string only through platform::path_to_utf8")]]'

# Member templates taking a Source: split into the allowed and the deprecated form.
SOURCE_TEMPLATES = [
    "path(_Source const& __source, format = auto_format)",
    "operator=(_Source const& __source)",
    "assign(_Source const& __source)",
    "operator/=(_Source const& __source)",
    "append(_Source const& __source)",
    "operator+=(_Source const& __x)",
    "concat(_Source const& __x)",
]
FROM_PATH_DECLS = [
    "    std::string    string() const;",
    "    std::string    generic_string() const;",
]
POSIX_DECLS = [
    "    const string_type&  native() const noexcept { return _M_pathname; }",
    "    operator string_type() const { return _M_pathname; }",
    "    path& operator+=(const string_type& __x);",
    "    path& operator+=(const value_type* __x);",
    "    path& operator+=(basic_string_view<value_type> __x);",
]


def matching(s, i, open_, close):
    """Index just past the bracket that closes the one at s[i]."""
    depth = 0
    for j in range(i, len(s)):
        if s[j] == open_:
            depth += 1
        elif s[j] == close:
            depth -= 1
            if depth == 0:
                return j + 1
    raise ValueError("unbalanced")


def split_template(s, sig):
    at = s.index(sig)
    head = s.rindex("template<", 0, at)
    start = s.rindex("\n", 0, head) + 1
    head_end = matching(s, head + len("template"), "<", ">")
    params_end = at + len(sig)
    body = s.index("{", params_end)
    end = matching(s, body, "{", "}")
    allowed = s[start:params_end] + " requires (!__detail::__lzk_narrow<_Source>)" + s[params_end:end]
    refused = (s[start:head_end] + "\n      " + TO_PATH + s[head_end:params_end] +
               " requires (__detail::__lzk_narrow<_Source>)" + s[params_end:end])
    return s[:start] + allowed + "\n" + refused + s[end:]


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    src = open(argv[1], encoding="utf-8").read()
    posix = "--posix" in argv[3:]
    anchor = "  // SFINAE constraint for Source parameters as required by [fs.path.req]."
    try:
        if anchor not in src:
            raise ValueError("no Source constraint")
        src = src.replace(anchor, NARROW + anchor, 1)
        for sig in SOURCE_TEMPLATES:
            src = split_template(src, sig)
        for decl in FROM_PATH_DECLS + (POSIX_DECLS if posix else []):
            if src.count(decl) != 1:
                raise ValueError("declaration not found: " + decl.strip())
            src = src.replace(decl, "    " + FROM_PATH + "\n" + decl, 1)
        m = re.search(r"( *template<typename _CharT, typename _Traits>\n)( *friend std::basic_ostream<_CharT, _Traits>&\n"
                      r" *operator<<\(std::basic_ostream<_CharT, _Traits>& __os, const path& __p\))", src)
        if not m:
            raise ValueError("no operator<<")
        src = src[:m.end(1)] + "      " + FROM_PATH + "\n" + src[m.end(1):]
    except ValueError as e:
        print("path_guard: %s has another shape (%s); no guard" % (argv[1], e), file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write("// Written by scripts/path_guard.py from %s\n" % argv[1])
        out.write(src)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
