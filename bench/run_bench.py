#!/usr/bin/env python3
"""Times the drops command as whole processes against the I/O floors.

    run_bench.py BUILD_DIR [--preset large] [--runs 5]

Generates a MonItems folder with the shared generator into a temporary
folder, then runs, side by side in one go:
  floor read      plain read of every file (floor_io read)
  drops stats     lanzhoukit drops stats
  floor rewrite   read, write .bak, rewrite every file (floor_io rewrite)
  scheme --save   lanzhoukit drops scheme 高爆服 --save
Writing runs get a fresh copy of the folder each time (the copy is not
timed). Prints the best wall time of each, the ratios and the peak memory
(/usr/bin/time -v) of drops stats against the folder's size.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GEN_CANDIDATES = [
    os.path.join(HERE, "..", "..", "shared", "bench", "gen_monitems.py"),
    os.path.join(HERE, "..", "shared", "bench", "gen_monitems.py"),
]


def find_generator():
    for p in GEN_CANDIDATES:
        if os.path.isfile(p):
            return os.path.abspath(p)
    sys.exit("gen_monitems.py not found next to the repository (../shared/bench)")


def timed(cmd, prepare=None, runs=5):
    best = None
    for _ in range(runs):
        if prepare:
            prepare()
        t0 = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
    return best


def peak_kib(cmd):
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    return int(m.group(1)) if m else -1


def folder_bytes(d):
    return sum(os.path.getsize(os.path.join(d, n)) for n in os.listdir(d))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--preset", default="large")
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    exe = os.path.join(a.build, "lanzhoukit")
    floor = os.path.join(a.build, "bench", "floor_io")
    tmp = tempfile.mkdtemp(prefix="lzk-bench-")
    try:
        src = os.path.join(tmp, "src")
        work = os.path.join(tmp, "work")
        gen = subprocess.run([sys.executable, find_generator(), src, "--preset", a.preset],
                             capture_output=True, text=True, check=True)
        print(gen.stdout.strip())
        size = folder_bytes(src)

        def fresh():
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(src, work)

        # Warm the cache once.
        subprocess.run([floor, "read", src], stdout=subprocess.DEVNULL)
        read = timed([floor, "read", src], runs=a.runs)
        stats = timed([exe, "drops", "stats", src], runs=a.runs)
        rewrite = timed([floor, "rewrite", work], prepare=fresh, runs=a.runs)
        atomic = timed([floor, "atomic", work], prepare=fresh, runs=a.runs)
        scheme = timed([exe, "drops", "scheme", "高爆服", work, "--save"], prepare=fresh, runs=a.runs)
        mem = peak_kib([exe, "drops", "stats", src])
        fresh()
        mem_scheme = peak_kib([exe, "drops", "scheme", "高爆服", work, "--save"])
        print(f"folder: {size} bytes")
        print(f"floor read            {read:8.3f} s")
        print(f"drops stats           {stats:8.3f} s   ratio {stats / read:5.2f}x   (target <= 4x)")
        print(f"floor read+bak+write  {rewrite:8.3f} s")
        print(f"drops scheme --save   {scheme:8.3f} s   ratio {scheme / rewrite:5.2f}x   (target <= 1.5x)")
        print(f"floor with temp+rename{atomic:8.3f} s   (the same rewrite made crash-safe; scheme --save is {scheme / atomic:4.2f}x of it)")
        print(f"peak RSS drops stats  {mem / 1024:8.1f} MiB = {mem * 1024 / size:5.2f}x folder bytes (target < 8x)")
        print(f"peak RSS scheme --save {mem_scheme / 1024:7.1f} MiB")
        # The main window on the same folder (offscreen): first table and filter keystrokes.
        win = os.path.join(a.build, "bench", "window_bench")
        if os.path.exists(win):
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LANZHOU_HOME=tmp)
            r = subprocess.run([win, src], capture_output=True, text=True, env=env)
            line = r.stdout.strip()
            print(f"window                {line}")
            m = re.search(r"first_table_s=([0-9.]+)", line)
            if m:
                print(f"window first table    {float(m.group(1)):8.3f} s   ratio {float(m.group(1)) / stats:5.2f}x of drops stats   (target <= 2x)")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
