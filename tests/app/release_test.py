#!/usr/bin/env python3
"""The release packages of the build under test (scripts/release.sh --from-build).

The Debian package is taken apart with dpkg -x: every program file finds
every library it needs (ldd), the package depends on libcurl4 and on the
libraries the files are linked with, and the program run from it keeps its
state per user and refuses to update itself. The portable archive is
unpacked into a fresh folder, where the program names its version and sums
up a drop folder (real server files when /work/shared/realdata is there, a
small generated folder otherwise) with its state beside itself.

Usage: release_test.py --build DIR --version V --release release.sh --realdata DIR
"""
import argparse
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL: " + what, flush=True)
    return cond


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=kw.pop("timeout", 120), **kw)


def elf_files(root):
    out = []
    for dirpath, _, filenames in os.walk(root):
        for f in filenames:
            p = os.path.join(dirpath, f)
            if os.path.islink(p):
                continue
            with open(p, "rb") as fh:
                if fh.read(4) == b"\x7fELF":
                    out.append(p)
    return sorted(out)


def all_found(paths, what):
    check(paths, "%s: program files found" % what)
    for p in paths:
        r = run(["ldd", p])
        check(r.returncode == 0 and "not found" not in r.stdout,
              "%s: ldd %s finds every library:\n%s%s" % (what, os.path.basename(p), r.stdout, r.stderr))


def drop_folder(realdata, tmp):
    real = os.path.join(realdata, "monitems", "cjlaaa__Mir2-GeeM2")
    if os.path.isdir(real):
        return real, True
    folder = os.path.join(tmp, "MonItems")
    os.makedirs(folder)
    for name, lines in (("鸡.txt", ["1/10 金币 100", "1/100 木剑"]), ("鹿.txt", ["1/50 肉"])):
        with open(os.path.join(folder, name), "wb") as fh:
            fh.write("\r\n".join(lines).encode("gbk") + b"\r\n")
    return folder, False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--release", required=True)
    ap.add_argument("--realdata", required=True)
    a = ap.parse_args()
    realdata = os.environ.get("LZK_REALDATA") or a.realdata
    tmp = tempfile.mkdtemp(prefix="lzk-release-")
    env = dict(os.environ)
    env.pop("LANZHOU_HOME", None)
    try:
        out = os.path.join(tmp, "out")
        r = run([a.release, "--from-build", a.build, a.version, out], env=env, timeout=600)
        if not check(r.returncode == 0, "release.sh: %s %s" % (r.stdout, r.stderr)):
            return 1
        deb = os.path.join(out, "lanzhoukit_%s_amd64.deb" % a.version)
        archive = os.path.join(out, "lanzhoukit-%s-linux-x86_64.tar.gz" % a.version)
        check(os.path.isfile(deb) and os.path.isfile(archive), "both packages written: %s" % os.listdir(out))
        has_desktop = os.path.exists(os.path.join(a.build, "liblanzhoukit_desktop.so"))
        drops, real = drop_folder(realdata, tmp)
        print("drop folder: %s (%s)" % (drops, "real server files" if real else "generated"), flush=True)

        # The Debian package.
        root = os.path.join(tmp, "deb")
        r = run(["dpkg", "-x", deb, root])
        check(r.returncode == 0, "dpkg -x: %s" % r.stderr)
        prog = os.path.join(root, "opt", "lanzhoukit")
        want = ["lanzhoukit", "liblanzhoukit_web.so", "lib/liblzk_logic.so." + a.version, ".lanzhoukit-package"]
        if has_desktop:
            want.append("liblanzhoukit_desktop.so")
        for f in want:
            check(os.path.isfile(os.path.join(prog, f)), "deb holds opt/lanzhoukit/%s" % f)
        check(os.readlink(os.path.join(root, "usr", "bin", "lanzhoukit")) == "/opt/lanzhoukit/lanzhoukit",
              "deb: /usr/bin/lanzhoukit points to the program")
        desktop = os.path.join(root, "usr", "share", "applications", "lanzhoukit.desktop")
        check(os.path.isfile(desktop) and "Exec=/usr/bin/lanzhoukit" in open(desktop).read(), "deb: desktop entry")
        check(os.path.isfile(os.path.join(root, "usr", "share", "icons", "hicolor", "scalable", "apps", "lanzhoukit.svg")),
              "deb: icon")
        all_found(elf_files(prog), "deb")
        r = run(["dpkg-deb", "-f", deb, "Depends"])
        depends = r.stdout
        for lib in ("libcurl4", "libsodium23", "libstdc++6"):
            check(lib in depends, "deb depends on %s: %r" % (lib, depends))
        # The Unicode tables are generated at build time: the program needs no ICU.
        check("libicu" not in depends, "deb does not depend on ICU: %r" % depends)
        check("lzk_logic" not in depends, "deb does not depend on its own library: %r" % depends)

        # Run from the package: state per user, never beside the program.
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        penv = dict(env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"))
        exe = os.path.join(prog, "lanzhoukit")
        r = run([exe, "--version"], env=penv)
        check(r.returncode == 0 and r.stdout.strip() == "岚舟百宝箱 " + a.version, "deb --version: %r %r" % (r.stdout, r.stderr))
        before = set(os.listdir(prog))
        r = run([exe, "items", "add", "屠龙"], env=penv)
        check(r.returncode == 0, "deb items add: %s %s" % (r.stdout, r.stderr))
        state = os.path.join(home, "data", "lanzhoukit")
        check(os.path.isdir(state) and any(f.startswith("items_") for f in os.listdir(state)),
              "deb: the item database is in $XDG_DATA_HOME/lanzhoukit (%s)" % (os.listdir(state) if os.path.isdir(state) else "-"))
        check(set(os.listdir(prog)) == before, "deb: nothing written beside the program")
        with open(os.path.join(state, "deploy.json"), "w") as fh:
            fh.write('{"update_url": "http://127.0.0.1:9/manifest.json", "update_public_key": "%s"}' % ("A" * 43 + "="))
        r = run([exe, "update", "apply"], env=penv)
        check(r.returncode == 1 and "软件包" in r.stderr, "deb: update refused: %d %r" % (r.returncode, r.stderr))

        # The portable archive, unpacked into a fresh folder.
        where = os.path.join(tmp, "portable")
        with tarfile.open(archive) as tar:
            names = tar.getnames()
            check(all(n == "lanzhoukit-" + a.version or n.startswith("lanzhoukit-%s/" % a.version) for n in names),
                  "archive: one top folder")
            check(all(m.isfile() or m.isdir() for m in tar.getmembers()), "archive: files and folders only")
            tar.extractall(where)
        folder = os.path.join(where, "lanzhoukit-" + a.version)
        all_found(elf_files(folder), "portable")
        check(os.path.isfile(os.path.join(folder, "liblanzhoukit_desktop.so")) == has_desktop,
              "portable: the desktop module exactly when the build has it")
        exe = os.path.join(folder, "lanzhoukit")
        r = run([exe, "--version"], env=env, cwd=tmp)
        check(r.returncode == 0 and r.stdout.strip() == "岚舟百宝箱 " + a.version, "portable --version: %r %r" % (r.stdout, r.stderr))
        r = run([exe, "drops", "stats", drops], env=env, cwd=tmp)
        check(r.returncode == 0 and "文件" in r.stdout, "portable drops stats: %d %s %s" % (r.returncode, r.stdout[-500:], r.stderr))
        r = run([exe, "items", "add", "屠龙"], env=dict(env, HOME=home, XDG_DATA_HOME=os.path.join(home, "other")))
        check(r.returncode == 0 and any(f.startswith("items_") for f in os.listdir(folder)),
              "portable: state beside the program (%s)" % os.listdir(folder))
        check(not os.path.exists(os.path.join(home, "other")), "portable: nothing in the per-user folder")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("release packages: %d failures" % len(FAILURES), flush=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
