#!/usr/bin/env python3
"""Times the drops command as whole processes against the I/O floors, and
measures its peak memory against the size of what it reads.

    run_bench.py BUILD_DIR [--preset large] [--runs 5] [--generator PATH]
                 [--patho-mb 63] [--no-patho]

Generates a MonItems folder with the shared generator (../shared/bench/
gen_monitems.py next to the repository) into a temporary folder, then runs,
side by side in one go:
  floor read      plain read of every file (floor_io read)
  drops stats     lanzhoukit drops stats
  floor rewrite   read, write .bak, rewrite every file (floor_io rewrite)
  scheme --save   lanzhoukit drops scheme 高爆服 --save
floor read and drops stats take turns, run after run, so both see the same
machine; so do the writing runs. Writing runs get a fresh copy of the folder
each time (the copy is not timed). Prints the best wall time of each and the
ratios.

Memory: the peak resident set (/usr/bin/time -v) of drops stats and of
scheme --save on the folder, and of drops stats, drops scale 1 without
--save (loading the file as the window does) and drops scale 0.5 --save (where the file has drop
lines) on generated pathological files of --patho-mb MiB:
only CRLF, one single line, 1-byte lines, the shortest drop lines, bytes only
Latin-1 reads, section lines. Each figure is also given as a multiple of the
bytes read.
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
# The generator is shared by every checkout: ../shared/bench from the repository root.
DEFAULT_GENERATOR = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "bench", "gen_monitems.py"))


def run_quiet(cmd):
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def side_by_side(cmds, prepare=None, runs=5):
    """Best wall time of each command; the commands take turns within each run."""
    best = [None] * len(cmds)
    for _ in range(runs):
        for i, cmd in enumerate(cmds):
            if prepare:
                prepare()
            t0 = time.perf_counter()
            run_quiet(cmd)
            dt = time.perf_counter() - t0
            best[i] = dt if best[i] is None else min(best[i], dt)
    return best


def peak_kib(cmd):
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    return int(m.group(1)) if m else -1


def folder_bytes(d):
    return sum(os.path.getsize(os.path.join(d, n)) for n in os.listdir(d))


def mem_line(label, kib, size):
    return f"{label:34s} {kib / 1024:8.1f} MiB = {kib * 1024 / size:5.2f}x the {size / 2**20:.1f} MiB read"


# Pathological files: (name, unit repeated to fill the size, has drop lines).
PATHOLOGICAL = [
    ("CRLF only", b"\r\n", False),
    ("single line (drop line)", None, True),
    ("1-byte lines, LF", b"x\n", False),
    ("1-byte lines, CRLF", b"x\r\n", False),
    ("shortest drop lines 1/1 x", b"1/1 x\r\n", True),
    ("Latin-1 bytes A0 LF", b"\xa0\n", False),
    ("section lines [a]", b"[a]\n", False),
    ("LF only (0-byte lines)", b"\n", False),
]


def make_pathological(path, unit, size):
    with open(path, "wb") as f:
        if unit is None:
            f.write(b"1/100 " + b"x" * (size - 13) + b" 2 tail")
        else:
            f.write(unit * (size // len(unit)))


def pathological(exe, tmp, mib):
    size = mib * 2**20
    print(f"pathological files of {mib} MiB (peak RSS of the whole process):")
    for name, unit, drops in PATHOLOGICAL:
        p = os.path.join(tmp, "patho.txt")
        make_pathological(p, unit, size)
        real = os.path.getsize(p)
        t0 = time.perf_counter()
        kib = peak_kib([exe, "drops", "stats", p])
        dt = time.perf_counter() - t0
        print(mem_line(f"  stats  {name}", kib, real) + f"   {dt:6.2f} s")
        # Loading the file as the window and the web edition do (every line
        # kept as an 8-byte line word): scale by 1 without saving changes nothing.
        t0 = time.perf_counter()
        kib = peak_kib([exe, "drops", "scale", "1", p])
        dt = time.perf_counter() - t0
        print(mem_line(f"  load  {name}", kib, real) + f"   {dt:6.2f} s")
        if drops:
            t0 = time.perf_counter()
            kib = peak_kib([exe, "drops", "scale", "0.5", p, "--save"])
            dt = time.perf_counter() - t0
            print(mem_line(f"  scale --save  {name}", kib, real) + f"   {dt:6.2f} s")
        os.remove(p)
        if os.path.exists(p + ".bak"):
            os.remove(p + ".bak")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--preset", default="large")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--generator", default=DEFAULT_GENERATOR)
    ap.add_argument("--patho-mb", type=int, default=63)
    ap.add_argument("--no-patho", action="store_true")
    a = ap.parse_args()
    if not os.path.isfile(a.generator):
        sys.exit(f"data generator not found: {a.generator} (expected in ../shared/bench next to the repository)")
    exe = os.path.join(a.build, "lanzhoukit")
    floor = os.path.join(a.build, "bench", "floor_io")
    tmp = tempfile.mkdtemp(prefix="lzk-bench-")
    try:
        src = os.path.join(tmp, "src")
        work = os.path.join(tmp, "work")
        gen = subprocess.run([sys.executable, a.generator, src, "--preset", a.preset],
                             capture_output=True, text=True, check=True)
        print(f"generator: {a.generator}")
        print(gen.stdout.strip())
        size = folder_bytes(src)

        def fresh():
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(src, work)

        # Warm the cache once.
        run_quiet([floor, "read", src])
        run_quiet([exe, "drops", "stats", src])
        read, stats = side_by_side([[floor, "read", src], [exe, "drops", "stats", src]], runs=a.runs)
        rewrite, atomic, scheme = side_by_side(
            [[floor, "rewrite", work], [floor, "atomic", work], [exe, "drops", "scheme", "高爆服", work, "--save"]],
            prepare=fresh, runs=a.runs)
        mem = peak_kib([exe, "drops", "stats", src])
        fresh()
        mem_scheme = peak_kib([exe, "drops", "scheme", "高爆服", work, "--save"])
        ratio = stats / read
        print(f"folder: {size} bytes")
        print(f"floor read            {read:8.3f} s")
        print(f"drops stats           {stats:8.3f} s   ratio {ratio:5.2f}x   (target <= 1.3x: {'met' if ratio <= 1.3 else 'NOT met'})")
        print(f"floor read+bak+write  {rewrite:8.3f} s")
        print(f"drops scheme --save   {scheme:8.3f} s   ratio {scheme / rewrite:5.2f}x of the in-place floor")
        print(f"floor with temp+rename{atomic:8.3f} s   (the same rewrite made crash-safe; scheme --save is {scheme / atomic:4.2f}x of it)")
        print(mem_line("peak RSS drops stats", mem, size) + "   (target < 8x)")
        print(mem_line("peak RSS scheme --save", mem_scheme, size))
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
        if not a.no_patho:
            pathological(exe, tmp, a.patho_mb)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
