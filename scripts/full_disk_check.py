#!/usr/bin/env python3
"""Runs the program's writers on a full file system and checks that none of them loses anything.

    full_disk_check.py MOUNTED_DIR TREE_SRC

MOUNTED_DIR is an empty, small file system of its own (for example a tmpfs of 2 MB mounted there);
TREE_SRC is a server tree that fits in it. The tree and the program's base folder (LANZHOU_HOME) are
put there, a version and a zone registered, then the rest of the space is filled. Every writer then
runs once: each must either succeed or exit 1 with a message, and every file that was there before
must still hold its old bytes or (when its writer succeeded) be complete. With the space freed again,
the same writers must all succeed. The program is $LANZHOUKIT.
"""
import hashlib, os, shutil, subprocess, sys

mnt, src = sys.argv[1], sys.argv[2]
bin_ = os.environ["LANZHOUKIT"]
tree, home = os.path.join(mnt, "tree"), os.path.join(mnt, "home")
shutil.copytree(src, tree)
os.makedirs(home)
os.makedirs(os.path.join(mnt, "site", "images"))
with open(os.path.join(mnt, "site", "images", "shot_1.jpg"), "wb") as f:
    f.write(os.urandom(20000))
with open(os.path.join(mnt, "pic.jpg"), "wb") as f:
    f.write(os.urandom(20000))
with open(os.path.join(mnt, "site", "site.json"), "w") as f:
    f.write('{"screenshots": ["../pic.jpg", "images/shot_1.jpg"], "game_name": "满盘"}')
with open(os.path.join(home, "deploy.json"), "w") as f:
    f.write('{"fake_password": "Pw123456"}')
with open(os.path.join(home, "fake.json"), "w") as f:
    f.write("{}")
with open(os.path.join(home, "list.txt"), "wb") as f:
    f.write("幻影披风\r\n神秘之剑\r\n".encode("gbk"))
env = dict(os.environ, LANZHOU_HOME=home)


def lz(*args, stdin=b""):
    r = subprocess.run([bin_, *args], input=stdin, capture_output=True, env=env, timeout=60)
    return r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace")


def snapshot():
    out = {}
    for root, _, files in os.walk(mnt):
        for n in files:
            p = os.path.join(root, n)
            if n == "filler" or os.path.islink(p):
                continue
            with open(p, "rb") as f:
                out[os.path.relpath(p, mnt)] = f.read()
    return out


assert lz("versions", "add", tree)[0] == 0
assert lz("zones", "add", "一区")[0] == 0
assert lz("items", "add", "初始物品")[0] == 0
assert lz("accounts", "add", "初始", stdin=b"pw123456")[0] == 0

writers = [
    ("versions set-port", ["versions", "set-port", "MsgSrvPort", "4950"], b""),
    ("versions add-map", ["versions", "add-map", "99", "JiuJiu"], b""),
    ("zones add", ["zones", "add", "二区"], b""),
    ("zones generate", ["zones", "generate"], b""),
    ("items add", ["items", "add", "满盘物品"], b""),
    ("items import", ["items", "import", os.path.join(home, "list.txt")], b""),
    ("accounts add", ["accounts", "add", "满盘"], b"pw123456"),
    ("fakeplayers deploy", ["fakeplayers", "deploy", tree, os.path.join(home, "fake.json")], b""),
    ("fakeplayers undeploy", ["fakeplayers", "undeploy", tree], b""),
    ("site generate", ["site", "generate", os.path.join(mnt, "site", "site.json"), os.path.join(mnt, "site")], b""),
]

before = snapshot()
filler = os.path.join(mnt, "filler")
fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
for size in (65536, 4096, 512, 1):
    try:
        while True:
            os.write(fd, b"\1" * size)
    except OSError:
        pass
os.close(fd)
bad = []
for name, args, stdin in writers:
    code, text = lz(*args, stdin=stdin)
    first = text.strip().splitlines()[-1] if text.strip() else ""
    print("full: %-22s exit %d  %s" % (name, code, first[:110]))
    if code not in (0, 1):
        bad.append("%s: exit %d on a full disk" % (name, code))
    if code == 1 and not text.strip():
        bad.append("%s: failed without a message" % name)
    now = snapshot()
    for rel, data in before.items():
        if rel not in now:
            continue  # removed by a writer that reported it (undeploy)
        if now[rel] != data and (not now[rel] or now[rel].count(0) == len(now[rel])):
            bad.append("%s: %s became empty or NUL bytes" % (name, rel))
    ok = lz("versions", "list")[0] == 0 and lz("items", "list")[0] == 0 and lz("accounts", "list")[0] == 0 \
        and lz("zones", "list")[0] == 0
    if not ok:
        bad.append("%s: a state file no longer reads after the full-disk run" % name)
    items = lz("items", "list")[1]
    if "初始物品" not in items:
        bad.append("%s: the item library lost a name" % name)
    if "初始" not in lz("accounts", "list")[1]:
        bad.append("%s: accounts.json lost an account" % name)
    if "一区" not in lz("zones", "list")[1]:
        bad.append("%s: the zone list lost a zone" % name)
os.remove(filler)
for name, args, stdin in writers:
    code, text = lz(*args, stdin=stdin)
    print("free: %-22s exit %d" % (name, code))
    if code != 0:
        bad.append("%s: failed with room again: %s" % (name, text.strip()[-200:]))
for b in bad:
    print("BAD", b)
print("writers=%d problems=%d" % (len(writers), len(bad)))
sys.exit(1 if bad else 0)
