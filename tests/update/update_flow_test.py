#!/usr/bin/env python3
"""The self-update of a portable installation, end to end.

A portable folder is made of the build under test (scripts/release.sh
--from-build), a "newer" one of the second build the tests link with a higher
version, and both are served by an HTTP server on 127.0.0.1 that this script
runs. Every case starts from a fresh copy of the installation holding the
operator's state files and checks, whatever happened, that the installation
still starts, names its version and keeps those files byte for byte.

Usage: update_flow_test.py --build DIR --next DIR --version V --next-version V --release release.sh
"""
import argparse
import hashlib
import http.server
import io
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL: " + what, flush=True)
    return cond


class Routes:
    """What the server answers: path -> bytes; "slow" paths send a little and stall."""

    def __init__(self):
        self.files = {}
        self.slow = set()
        self.redirects = {}
        self.lock = threading.Lock()

    def set(self, path, data):
        with self.lock:
            self.files[path] = data


def make_server(routes):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?")[0]
            with routes.lock:
                data = routes.files.get(path)
                slow = path in routes.slow
                moved = routes.redirects.get(path)
            if moved:
                self.send_response(302)
                self.send_header("Location", moved)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if data is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                if slow:
                    self.wfile.write(data[:65536])
                    self.wfile.flush()
                    time.sleep(30)
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=kw.pop("timeout", 60), **kw)


def tree_bytes(root, skip):
    """Every file under root except the program's and the update's own, with its hash."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir.split(os.sep)[0] in (".update", "locks"):
            continue
        for f in filenames:
            rel = os.path.normpath(os.path.join(rel_dir, f))
            if rel in skip or rel.startswith("lib" + os.sep):
                continue
            with open(os.path.join(dirpath, f), "rb") as fh:
                out[rel] = hashlib.sha256(fh.read()).hexdigest()
    return out


def sign(program, path, key):
    r = run([program, "update", "sign", path, "--key", key])
    assert r.returncode == 0, r.stderr


def manifest(version, archive_name, data, platform="linux-x86_64", notes="新版本说明"):
    return json.dumps({"version": version, "platform": platform, "archive": archive_name, "size": len(data),
                       "sha256": hashlib.sha256(data).hexdigest(), "notes": notes}, ensure_ascii=False).encode()


def evil_archive(entries):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as tar:
        for info, data in entries:
            tar.addfile(info, io.BytesIO(data) if data is not None else None)
    return buf.getvalue()


def file_info(name, data=b"x", mode=0o755):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    return info, data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--next", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--next-version", required=True)
    ap.add_argument("--release", required=True)
    a = ap.parse_args()
    started = time.time()
    tmp = tempfile.mkdtemp(prefix="lzk-update-")
    env = dict(os.environ, LZK_RELEASE_NO_DEB="1")
    env.pop("LANZHOU_HOME", None)
    os.environ.pop("LANZHOU_HOME", None)
    try:
        # The key pair, both packages and the signed manifest of the newer one.
        keys = os.path.join(tmp, "keys")
        r = run([a.release, "--keypair", keys], env=dict(env, LZK_BUILD_DIR=a.build))
        assert r.returncode == 0, r.stdout + r.stderr
        other_keys = os.path.join(tmp, "other-keys")
        run([os.path.join(a.build, "lanzhoukit"), "update", "keypair", other_keys])
        public = open(os.path.join(keys, "public.key")).read().strip()
        other_public = open(os.path.join(other_keys, "public.key")).read().strip()
        secret = os.path.join(keys, "secret.key")

        cur_out = os.path.join(tmp, "cur")
        r = run([a.release, "--from-build", a.build, a.version, cur_out], env=env, timeout=300)
        assert r.returncode == 0, r.stdout + r.stderr
        srv = os.path.join(tmp, "srv")
        r = run([a.release, "--from-build", a.next, a.next_version, srv],
                env=dict(env, LZK_RELEASE_KEY=secret, LZK_RELEASE_NOTES="修复了若干问题"), timeout=300)
        assert r.returncode == 0, r.stdout + r.stderr
        archive_name = "lanzhoukit-%s-linux-x86_64.tar.gz" % a.next_version
        archive = open(os.path.join(srv, archive_name), "rb").read()
        good_manifest = open(os.path.join(srv, "manifest.json"), "rb").read()
        good_sig = open(os.path.join(srv, "manifest.json.sig"), "rb").read()
        check(json.loads(good_manifest)["sha256"] == hashlib.sha256(archive).hexdigest(), "release.sh manifest hash")

        # The unpacked portable folder of the current version, with state.
        base = os.path.join(tmp, "base")
        with tarfile.open(os.path.join(cur_out, "lanzhoukit-%s-linux-x86_64.tar.gz" % a.version)) as tar:
            tar.extractall(base)
        base = os.path.join(base, "lanzhoukit-" + a.version)
        program_files = set()
        for dirpath, _, filenames in os.walk(base):
            for f in filenames:
                program_files.add(os.path.relpath(os.path.join(dirpath, f), base))
        state = {
            "settings.json": '{"theme": "dark"}',
            "versions.json": '{"versions": []}',
            "items_op.json": '{"items": [1, 2]}',
            "servers.json": "[]",
            "accounts.json": '{"accounts": []}',
            "web_uploads/op/a.txt": "上传的文件",
        }
        for rel, text in state.items():
            os.makedirs(os.path.dirname(os.path.join(base, rel)), exist_ok=True)
            with open(os.path.join(base, rel), "w", encoding="utf-8") as fh:
                fh.write(text)

        routes = Routes()
        server = make_server(routes)
        port = server.server_address[1]
        url = "http://127.0.0.1:%d/rel/manifest.json" % port

        def serve(man=good_manifest, sig=good_sig, arc=archive, name=archive_name):
            routes.files.clear()
            routes.slow.clear()
            routes.redirects.clear()
            routes.set("/rel/manifest.json", man)
            routes.set("/rel/manifest.json.sig", sig)
            routes.set("/rel/" + name, arc)

        def install(name, key=public, manifest_url=url):
            inst = os.path.join(tmp, name)
            # Hard links: the update never writes into a file, it renames new ones in.
            shutil.copytree(base, inst, copy_function=os.link)
            deploy = {"operator": "op", "update_url": manifest_url, "update_public_key": key}
            with open(os.path.join(inst, "deploy.json"), "w") as fh:
                json.dump(deploy, fh)
            return inst, tree_bytes(inst, program_files)

        def version_of(inst):
            r = run([os.path.join(inst, "lanzhoukit"), "--version"])
            return r.returncode, r.stdout.strip(), r.stderr

        def intact(inst, before, want_version, what):
            code, out, err = version_of(inst)
            check(code == 0 and out == "岚舟百宝箱 " + want_version,
                  "%s: the installation starts as %s (got %d %r %r)" % (what, want_version, code, out, err))
            check(tree_bytes(inst, program_files) == before, "%s: state files unchanged" % what)
            for left in ("new", "download.part", "rollback", "journal.json", "staged.json"):
                check(not os.path.exists(os.path.join(inst, ".update", left)), "%s: no .update/%s left" % (what, left))

        def wait_gone(pid, seconds=60):
            end = time.time() + seconds
            while time.time() < end:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    return True
                try:
                    with open("/proc/%d/stat" % pid) as fh:
                        if fh.read().rsplit(")", 1)[1].split()[0] == "Z":
                            return True
                except OSError:
                    return True
                time.sleep(0.05)
            return False

        def programs_running_in(inst):
            found = []
            for entry in os.listdir("/proc"):
                if entry.isdigit():
                    try:
                        if os.readlink("/proc/%s/exe" % entry).startswith(inst + os.sep):
                            found.append(int(entry))
                    except OSError:
                        pass
            return found

        def launcher_pid(out):
            marker = "更新程序（进程 "
            i = out.find(marker)
            return int(out[i + len(marker):].split("）")[0]) if i >= 0 else None

        def apply(inst, *extra):
            return run([os.path.join(inst, "lanzhoukit"), "update", "apply", "--no-restart", *extra], timeout=120)

        def refused(name, reason, key=public, manifest_url=url, verb="apply"):
            inst, before = install(name, key, manifest_url)
            r = run([os.path.join(inst, "lanzhoukit"), "update", verb] + (["--no-restart"] if verb == "apply" else []))
            check(r.returncode == 1, "%s: exit 1 (got %d: %s %s)" % (name, r.returncode, r.stdout, r.stderr))
            check(reason in r.stderr, "%s: says %r (got %r)" % (name, reason, r.stderr))
            intact(inst, before, a.version, name)
            return inst

        # Not configured: both keys are needed.
        serve()
        inst, before = install("unconfigured")
        with open(os.path.join(inst, "deploy.json"), "w") as fh:
            json.dump({"update_url": url}, fh)
        for verb in ("check", "apply"):
            r = run([os.path.join(inst, "lanzhoukit"), "update", verb])
            check(r.returncode == 1 and "未配置自动更新：deploy.json 缺少 update_url 或 update_public_key" in r.stderr,
                  "unconfigured %s: %d %r" % (verb, r.returncode, r.stderr))

        # check names both versions and the notes (the signature is found beside a manifest address with a query).
        inst, before = install("check", manifest_url=url + "?channel=stable")
        r = run([os.path.join(inst, "lanzhoukit"), "update", "check"])
        check(r.returncode == 0 and a.version in r.stdout and a.next_version in r.stdout and "修复了若干问题" in r.stdout,
              "check shows current, offered and notes: %r %r" % (r.stdout, r.stderr))

        # The checks, each on its own.
        tampered = good_manifest.replace(b'"notes": "', b'"notes": "x')
        serve(man=tampered)
        refused("tampered-manifest", "签名校验失败")
        serve()
        refused("wrong-key", "签名校验失败", key=other_public)
        serve(arc=archive[:-4096])
        refused("truncated-archive", "大小校验未通过")
        serve(arc=archive + b"\0" * 100000)
        refused("archive-larger-than-signed", "超过允许的 %d 字节" % len(archive))
        serve(man=b" " * 70000 + good_manifest)
        refused("huge-manifest", "超过允许的 65536 字节")
        flipped = bytearray(archive)
        flipped[len(flipped) // 2] ^= 0xFF
        serve(arc=bytes(flipped))
        refused("wrong-hash", "SHA-256 校验未通过")

        def signed(man_bytes):
            path = os.path.join(tmp, "m.json")
            with open(path, "wb") as fh:
                fh.write(man_bytes)
            sign(os.path.join(a.build, "lanzhoukit"), path, secret)
            return open(path + ".sig", "rb").read()

        old = manifest("3.0.0", archive_name, archive)
        serve(man=old, sig=signed(old))
        refused("downgrade", "不高于当前版本")
        same = manifest(a.version, archive_name, archive)
        serve(man=same, sig=signed(same))
        refused("same-version", "不高于当前版本")
        r = run([os.path.join(tmp, "same-version", "lanzhoukit"), "update", "check"])
        check(r.returncode == 0 and "无需更新" in r.stdout, "check of an equal version: exit 0 (%r)" % r.stdout)
        win = manifest(a.next_version, archive_name, archive, platform="windows-x86_64")
        serve(man=win, sig=signed(win))
        refused("platform", "平台不符")

        top = "lanzhoukit-%s/" % a.next_version
        dotdot = evil_archive([file_info(top + "lanzhoukit"), file_info(top + "../../escaped")])
        serve(man=manifest(a.next_version, "evil.tar.gz", dotdot), arc=dotdot, name="evil.tar.gz")
        routes.set("/rel/manifest.json.sig", signed(manifest(a.next_version, "evil.tar.gz", dotdot)))
        refused("dotdot-entry", "路径含 ..")
        check(not os.path.exists(os.path.join(tmp, "escaped")), "dotdot-entry: nothing written outside")
        link = tarfile.TarInfo(top + "lib")
        link.type = tarfile.SYMTYPE
        link.linkname = "/tmp"
        symlinked = evil_archive([file_info(top + "lanzhoukit"), (link, None), file_info(top + "lib/x")])
        man = manifest(a.next_version, "evil.tar.gz", symlinked)
        serve(man=man, sig=signed(man), arc=symlinked, name="evil.tar.gz")
        refused("symlink-entry", "符号链接")

        # An archive that would write over the operator's state.
        buf = io.BytesIO()
        with tarfile.open(fileobj=io.BytesIO(archive)) as src, tarfile.open(fileobj=buf, mode="w:gz") as tar:
            for m in src.getmembers():
                tar.addfile(m, src.extractfile(m) if m.isfile() else None)
            info, data = file_info(top + "deploy.json", b"{}", 0o644)
            tar.addfile(info, io.BytesIO(data))
        overwriting = buf.getvalue()
        man = manifest(a.next_version, "evil.tar.gz", overwriting)
        serve(man=man, sig=signed(man), arc=overwriting, name="evil.tar.gz")
        refused("state-in-archive", "「deploy.json」是数据文件的名称")

        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        dead_port = closed.getsockname()[1]
        closed.close()
        refused("unreachable", "无法连接服务器", manifest_url="http://127.0.0.1:%d/manifest.json" % dead_port)
        refused("unreachable-check", "无法连接服务器", manifest_url="http://127.0.0.1:%d/manifest.json" % dead_port,
                verb="check")
        refused("not-http", "不是 http:// 或 https:// 地址", manifest_url="ftp://127.0.0.1/manifest.json")
        # A redirect may lead only to http or https.
        serve()
        routes.redirects["/rel/manifest.json"] = "file:///etc/passwd"
        refused("redirect-to-file", "只允许 http 和 https")
        serve()
        routes.redirects["/rel/" + archive_name] = "ftp://127.0.0.1/a.tar.gz"
        refused("archive-redirect-to-ftp", "只允许 http 和 https")

        # A build tree never updates itself.
        r = run([os.path.join(a.build, "lanzhoukit"), "update", "apply"],
                env=dict(os.environ, LANZHOU_HOME=inst))
        check(r.returncode == 1 and "构建目录" in r.stderr, "build tree refused: %r" % r.stderr)

        # The update itself.
        serve()
        inst, before = install("success")
        r = apply(inst)
        check(r.returncode == 0, "apply: exit 0 (%s %s)" % (r.stdout, r.stderr))
        pid = launcher_pid(r.stdout)
        check(pid is not None and wait_gone(pid), "apply: the launcher ends")
        intact(inst, before, a.next_version, "success")
        last = json.load(open(os.path.join(inst, ".update", "last.json")))
        check(last.get("ok") is True, "success: last.json says ok (%r)" % last)
        r = run([os.path.join(inst, "lanzhoukit"), "update", "check"])
        check(r.returncode == 0 and "无需更新" in r.stdout, "after the update nothing newer: %r" % r.stdout)
        # The web module the newer archive does not carry is of the old build: refused, not run.
        if os.path.exists(os.path.join(inst, "liblanzhoukit_web.so")):
            r = run([os.path.join(inst, "lanzhoukit"), "accounts", "list"])
            check(r.returncode == 1 and "不一致" in r.stderr, "old module refused: %d %r" % (r.returncode, r.stderr))

        # Without --no-restart the launcher starts the new program (here: a build without the desktop, which says so).
        inst, before = install("restart")
        r = run([os.path.join(inst, "lanzhoukit"), "update", "apply"], env=dict(os.environ, DISPLAY=""))
        pid = launcher_pid(r.stdout)
        check(r.returncode == 0 and pid is not None and wait_gone(pid), "restart: apply (%s %s)" % (r.stdout, r.stderr))
        intact(inst, before, a.next_version, "restart")
        log = open(os.path.join(inst, ".update", "launcher.log"), encoding="utf-8").read()
        check("已更新到 " + a.next_version in log and "此版本未包含桌面版" in log, "restart: the program was started (%r)" % log)

        # A newer version that cannot start beside the operator's state: put back.
        wrap = tempfile.mkdtemp(dir=tmp)
        with tarfile.open(os.path.join(srv, archive_name)) as tar:
            tar.extractall(wrap)
        folder = os.path.join(wrap, "lanzhoukit-" + a.next_version)
        os.rename(os.path.join(folder, "lanzhoukit"), os.path.join(folder, "lanzhoukit.bin"))
        with open(os.path.join(folder, "lanzhoukit"), "w") as fh:
            fh.write('#!/bin/sh\nhere=$(dirname "$0")\n'
                     'if [ "$1" = --version ] && [ -e "$here/deploy.json" ]; then echo "无法读取设置" >&2; exit 1; fi\n'
                     'exec "$here/lanzhoukit.bin" "$@"\n')
        os.chmod(os.path.join(folder, "lanzhoukit"), 0o755)
        buf = io.BytesIO()
        with tarfile.open(fileobj=buf, mode="w:gz") as tar:
            tar.add(folder, arcname="lanzhoukit-" + a.next_version)
        failing = buf.getvalue()
        man = manifest(a.next_version, archive_name, failing)
        serve(man=man, sig=signed(man), arc=failing)
        inst, before = install("health-check")
        r = apply(inst)
        check(r.returncode == 0, "health-check: apply starts the launcher (%s %s)" % (r.stdout, r.stderr))
        pid = launcher_pid(r.stdout)
        check(pid is not None and wait_gone(pid), "health-check: the launcher ends")
        intact(inst, before, a.version, "health-check")
        check(not os.path.exists(os.path.join(inst, "lanzhoukit.bin")), "health-check: added files removed")
        r = run([os.path.join(inst, "lanzhoukit"), "update", "check"])
        check("上次更新：" in r.stdout and "自检未通过" in r.stdout, "check tells how the last update ended: %r" % r.stdout)
        last = json.load(open(os.path.join(inst, ".update", "last.json")))
        check(last.get("ok") is False and "自检未通过" in last.get("message", ""), "health-check: why (%r)" % last)

        # Killed during the download: the next start removes what it left.
        serve()
        routes.slow.add("/rel/" + archive_name)
        inst, before = install("kill-download")
        p = subprocess.Popen([os.path.join(inst, "lanzhoukit"), "update", "apply", "--no-restart"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        part = os.path.join(inst, ".update", "download.part")
        end = time.time() + 20
        while time.time() < end and not (os.path.exists(part) and os.path.getsize(part) > 0):
            time.sleep(0.02)
        check(os.path.exists(part), "kill-download: the download had begun")
        # One update at a time.
        r = apply(inst)
        check(r.returncode == 1 and "另一个更新正在进行" in r.stderr, "second apply refused: %d %r" % (r.returncode, r.stderr))
        p.kill()
        p.wait()
        intact(inst, before, a.version, "kill-download")

        # Killed at random points of the swap, several times: the next start
        # leaves a working installation (old or new) with its state.
        serve()
        rng = random.Random(int(os.environ.get("LZK_KILL_SEED", "33")))
        outcomes = []
        for i in range(8):
            inst, before = install("kill-swap-%d" % i)
            journal = os.path.join(inst, ".update", "journal.json")
            r = apply(inst)
            pid = launcher_pid(r.stdout)
            if not check(r.returncode == 0 and pid, "kill-swap-%d: apply (%s %s)" % (i, r.stdout, r.stderr)):
                continue
            # At once, after a moment, or when the journal names a step.
            mode = i % 4
            if mode == 1:
                time.sleep(rng.uniform(0.0, 0.2))
            elif mode >= 2:
                wanted = ("check",) if mode == 2 else ("backup", "swap", "check")
                end = time.time() + 10
                while time.time() < end:
                    try:
                        if json.load(open(journal)).get("state") in wanted:
                            break
                    except (OSError, ValueError):
                        pass
                    time.sleep(0.001)
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            wait_gone(pid, 10)
            # A health check the launcher started ends by itself.
            end = time.time() + 30
            while time.time() < end and programs_running_in(inst):
                time.sleep(0.02)
            code, out, err = version_of(inst)
            got = out.replace("岚舟百宝箱 ", "")
            outcomes.append(got)
            check(code == 0 and got in (a.version, a.next_version), "kill-swap-%d: starts (%d %r %r)" % (i, code, out, err))
            intact(inst, before, got, "kill-swap-%d" % i)
            if got == a.version:
                check(not os.path.exists(os.path.join(inst, "lib", "liblzk_logic.so." + a.next_version)),
                      "kill-swap-%d: the undone update's library removed" % i)
            if mode >= 2 and got == a.version:
                # Stopped inside the swap: the start after it undid the swap and says so.
                last = json.load(open(os.path.join(inst, ".update", "last.json")))
                check(last.get("ok") is False and "被中断" in last.get("message", ""),
                      "kill-swap-%d: the undone swap is recorded (%r)" % (i, last))
        print("kill-swap outcomes:", outcomes, flush=True)
        server.shutdown()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("update flow: %d failures, %.1f s" % (len(FAILURES), time.time() - started), flush=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
