#!/usr/bin/env python3
"""Whole-program figures of Brelk beside their references, with the ratio.

    bench/table.py [--brelk build/brelk] [--runs 7]

Each figure is the median of --runs runs, Brelk and its reference measured
alternately in the same run of this script:

  * a script of 100,000 lines "SET x x+1", the whole brelk process (start-up
    included) against busybox ash running the same lines as x=$((x+1));
  * a 32 MB memory image written with PWF and with VWF (the time of the
    process running the command less that of the same process without it)
    against dd bs=1M writing 32 MB from /dev/zero, into the same folder; and
    PWF of 32 MB of RAM that was written first (every page committed), timed
    between the transcript lines printed just before and after it;
  * the peak resident memory of `brelk --no-listen --exit` on every built-in
    profile against the limit of 24 MB, and its start-up time.

Wall-clock time is the figure; the CPU time (user and system) of the same
runs is shown beside it, as it depends less on what else the machine runs.
The table is printed in Markdown with the machine it was measured on.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1 << 20


def run(cmd, cwd):
    """Runs cmd; returns (wall seconds, peak RSS in KiB, stdout, CPU seconds)."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    p.stdout.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"table: {' '.join(cmd)} failed ({status})")
    return wall, usage.ru_maxrss, out.decode("utf-8", "replace"), usage.ru_utime + usage.ru_stime


def median(values):
    return statistics.median(values)


def timed_between(cmd, cwd, start, end):
    """Runs cmd; returns the seconds between its transcript lines start and end."""
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL)
    seen = {}
    for line in p.stdout:
        line = line.decode("utf-8", "replace").rstrip("\n")
        if line in (start, end):
            seen[line] = time.perf_counter()
    p.stdout.close()
    if p.wait() != 0 or len(seen) != 2:
        sys.exit(f"table: {' '.join(cmd)} failed or did not print {start!r} and {end!r}")
    return seen[end] - seen[start]


def brelk_cmd(args, root, extra):
    return [args.brelk, "--root", root, "--no-listen", "--clock", "fast"] + extra + ["--exit"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--brelk", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                    "brelk"))
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()
    args.brelk = os.path.abspath(args.brelk)
    ash = shutil.which("busybox")
    if not ash:
        sys.exit("table: busybox is needed (scripts/setup installs it)")

    root = tempfile.mkdtemp(prefix="brelk-table-")
    try:
        lines = 100000
        with open(os.path.join(root, "set.txt"), "w") as f:
            f.write("SET x 0\n" + "SET x x+1\n" * lines + 'PRINT "%d" x\n')
        with open(os.path.join(root, "set.sh"), "w") as f:
            f.write("x=0\n" + "x=$((x+1))\n" * lines + "echo $x\n")
        size = 32 * MB
        with open(os.path.join(root, "pwf.txt"), "w") as f:
            f.write(f'PWF "pwf.bin" 0xA0000000 0x{size:X}\n')
        with open(os.path.join(root, "vwf.txt"), "w") as f:
            f.write(f'VWF "vwf.bin" 0x80000000 0x{size:X}\n')
        with open(os.path.join(root, "empty.txt"), "w") as f:
            f.write("")
        # 32 MB of RAM above the simulated kernel's own, every word written.
        with open(os.path.join(root, "written.txt"), "w") as f:
            f.write(f'PFW 0xA0400000 0x{size // 4:X} 0x5A5AA5A5\nPRINT "before"\n'
                    f'PWF "written.bin" 0xA0400000 0x{size:X}\nPRINT "after"\n')

        # Each list holds (wall, CPU) pairs.
        script, shell = [], []
        pwf, vwf, empty, dd, written = [], [], [], [], []
        for _ in range(args.runs):
            t, _, out, c = run(brelk_cmd(args, root, ["--run", "set.txt"]), root)
            if f"[log] {lines}" not in out:
                sys.exit("table: the script did not count to the end:\n" + out)
            script.append((t, c))
            t, _, out, c = run([ash, "ash", "set.sh"], root)
            if out.strip() != str(lines):
                sys.exit("table: ash did not count to the end")
            shell.append((t, c))
            for into, name in ((empty, "empty.txt"), (pwf, "pwf.txt"), (vwf, "vwf.txt")):
                t, _, _, c = run(brelk_cmd(args, root, ["--run", name]), root)
                into.append((t, c))
            t, _, _, c = run(["dd", "if=/dev/zero", "of=dd.bin", "bs=1M", "count=32",
                              "status=none"], root)
            dd.append((t, c))
            written.append(timed_between(brelk_cmd(args, root, ["--run", "written.txt"]), root,
                                         "[log] before", "[log] after"))
            for name in ("pwf.bin", "vwf.bin", "written.bin"):
                if os.path.getsize(os.path.join(root, name)) != size:
                    sys.exit(f"table: {name} is not {size} bytes")

        profiles = subprocess.run([args.brelk, "--list-profiles"], capture_output=True,
                                  text=True, check=True).stdout.split()
        startup = {}
        for p in profiles:
            runs = [
                run([args.brelk, "--root", root, "--profile", p, "--no-listen", "--exit"], root)
                for _ in range(args.runs)
            ]
            startup[p] = (median(r[0] for r in runs), max(r[1] for r in runs))
    finally:
        shutil.rmtree(root, ignore_errors=True)

    def wall(pairs):
        return median(p[0] for p in pairs)

    def cpu(pairs):
        return median(p[1] for p in pairs)

    rows = []
    s, a = wall(script), wall(shell)
    sc, ac = cpu(script), cpu(shell)
    rows.append((f"{lines:,}-line script `SET x x+1`, whole process",
                 f"{s * 1000:.0f} ms ({sc * 1000:.0f} ms CPU)",
                 f"busybox ash {a * 1000:.0f} ms ({ac * 1000:.0f} ms CPU)",
                 f"{a / s:.2f}× the speed of ash ({ac / max(sc, 1e-6):.2f}× in CPU time)"))
    e, d = wall(empty), wall(dd)
    ec, dc = cpu(empty), cpu(dd)
    for name, times in (("PWF", pwf), ("VWF", vwf)):
        w = max(wall(times) - e, 1e-6)
        c = max(cpu(times) - ec, 1e-6)
        rows.append((f"`{name}` 32 MB → file (process less its start-up)",
                     f"{w * 1000:.0f} ms ({c * 1000:.0f} ms CPU)",
                     f"dd bs=1M {d * 1000:.0f} ms ({dc * 1000:.0f} ms CPU)",
                     f"{d / w:.2f}× the speed of dd ({dc / c:.2f}× in CPU time)"))
    w = median(written)
    rows.append(("`PWF` 32 MB of written RAM → file (between the lines around it)",
                 f"{w * 1000:.0f} ms", f"dd bs=1M {d * 1000:.0f} ms",
                 f"{d / w:.2f}× the speed of dd"))
    for p, (t, rss) in startup.items():
        rows.append((f"start-up `--no-listen --exit`, {p}",
                     f"{rss / 1024:.1f} MB peak, {t * 1000:.0f} ms", "limit 24 MB",
                     f"{rss / 1024 / 24:.2f} of the limit"))

    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    print(f"Measured on {cpu}, {os.cpu_count()} logical processors, "
          f"{platform.system()} {platform.release()}, load average "
          f"{os.getloadavg()[0]:.1f}; medians of {args.runs} runs.\n")
    print("| What | Brelk | Reference | Ratio |")
    print("|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
