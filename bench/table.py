#!/usr/bin/env python3
"""Whole-program figures of Brelk beside their references, with the ratio.

    bench/table.py [--brelk build/brelk] [--runs 7]
                   [--exe build-exe/brelk.exe] [--exe-runs 3]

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
    profile against the limit of 24 MB, and its start-up time;
  * the emulated core on the Linux preloader's copy loop (memory/lowlevel.S,
    the very code assembled into build/lowlevel.bin) copying 16 MB, against
    QEMU's Mainstone machine (qemu-system-arm -M mainstone) running the same
    code on the same page list: each figure is the time from the process's
    start to the kernel's entry (Brelk's transcript line, a character QEMU's
    UART prints) with a 16 MB kernel less that with a one-page kernel (the
    copy long beside either process's start-up, whose spread it takes in);
  * `BOOT2` of a one-page kernel, the whole process, against the same
    process without it;
  * the handheld's executable (--exe, default build-exe/brelk.exe, made by
    scripts/build-exe) run by the same front-end on the simulated handheld,
    against the Linux build, each measured --exe-runs times (its runs are
    long): the 100,000-line script above, and `PD 0xA0000000 0x100000`
    typed by a client of the remote console on loopback, from the command's
    line sent until the next prompt has arrived. Without the executable
    these rows are left out.

Wall-clock time is the figure; the CPU time (user and system) of the same
runs is shown beside it, as it depends less on what else the machine runs.
The table is printed in Markdown with the machine it was measured on.
"""
import argparse
import os
import platform
import shutil
import socket
import statistics
import subprocess
import struct
import sys
import tempfile
import threading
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


PRELOADER_PAGES = 4096  # 16 MB of kernel, after the page of tags
MACHINE_TYPE = 406  # Mainstone
QEMU_RAM = 0xA0000000
QEMU_UART = 0x40100000  # FFUART, the serial port QEMU writes to its standard output


def ldr_literal(rd, at, literal):
    """ldr rd, [pc, #literal - (at + 8)]"""
    return 0xE59F0000 | (rd << 12) | (literal - (at + 8))


def uart_stub(char):
    """Prints char on the UART, then stays there."""
    words = [ldr_literal(3, 0, 0x20), 0xE3A00000 | ord(char), 0xE5830000, 0xEAFFFFFE]
    words += [0] * (8 - len(words)) + [QEMU_UART, 0]
    return struct.pack("<10I", *words)


def write_qemu_image(build, kernel_pages, path):
    """Writes a RAM image for QEMU to path and returns its entry: a stub that
    enters the preloader (r1 pages, r2 RAM, r4 pages for tags + kernel,
    r9 machine type), the preloader and its page list, and source pages
    whose first kernel page prints E on the UART at the kernel's entry. The
    file is written piece by piece: a child process's peak memory starts
    from this script's."""
    sym = {}
    with open(os.path.join(build, "lowlevel.sym")) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                sym[parts[2]] = int(parts[0], 16)
    with open(os.path.join(build, "lowlevel.bin"), "rb") as f:
        blob = f.read()
    preloader = blob[sym["linux_preloader"]:sym["linux_preloader_end"]]
    pages = kernel_pages + 1
    # Above the kernel's place (R + 0x8000, 16 MB), below the end of 64 MB.
    stub_at, preloader_at, source_at = 0x01800000, 0x01900000, 0x02000000
    regs = [(1, pages), (2, QEMU_RAM), (4, pages), (9, MACHINE_TYPE),
            (15, QEMU_RAM + preloader_at)]
    words = [ldr_literal(rd, 4 * i, 0x40 + 4 * i) for i, (rd, _) in enumerate(regs)]
    words += [0] * (16 - len(words)) + [v for _, v in regs]
    page_list = struct.pack("<%dI" % pages,
                            *[QEMU_RAM + source_at + 4096 * i for i in range(pages)])
    with open(path, "wb") as f:
        for at, data in ((stub_at, struct.pack("<%dI" % len(words), *words)),
                         (preloader_at, preloader), (preloader_at + 0x100, page_list),
                         (source_at + 4096, uart_stub("E"))):
            f.seek(at)
            f.write(data)
        f.truncate(source_at + pages * 4096)
    return QEMU_RAM + stub_at


def qemu_boot_time(qemu, image, entry):
    """Seconds from QEMU's start to the E its UART prints at the kernel's
    entry."""
    cmd = [qemu, "-M", "mainstone", "-nographic", "-no-reboot", "-monitor", "none",
           "-serial", "stdio", "-device", f"loader,file={image},addr=0x{QEMU_RAM:08x},force-raw=on",
           "-device", f"loader,addr=0x{entry:08x},cpu-num=0"]
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL)
    timer = threading.Timer(60, p.kill)  # a QEMU that never prints E
    timer.start()
    end = None
    try:
        while end is None:
            c = p.stdout.read(1)
            if not c:
                break
            if c == b"E":
                end = time.perf_counter()
    finally:
        timer.cancel()
        p.kill()
        p.wait()
        p.stdout.close()
    if end is None:
        sys.exit("table: QEMU did not run the preloader to the kernel's entry")
    return end - start


def brelk_boot_time(cmd, cwd, end):
    """Seconds from Brelk's start to its transcript line end."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL)
    seen = None
    for line in p.stdout:
        if seen is None and line.decode("utf-8", "replace").rstrip("\n") == end:
            seen = time.perf_counter()
    p.stdout.close()
    if p.wait() != 0 or seen is None:
        sys.exit(f"table: {' '.join(cmd)} failed or did not print {end!r}")
    return seen - start


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def console_dump_time(cmd, root, command):
    """Starts cmd (a front-end that listens on a free port), connects as a
    client of the remote console and returns the seconds from command sent
    to the next prompt received, and the bytes received meanwhile."""
    port = free_port()
    p = subprocess.Popen(cmd + ["--port", str(port), "--listen"], cwd=root,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    try:
        for line in p.stdout:
            if line.startswith("[status] Waiting for connection"):
                break
        else:
            sys.exit(f"table: {' '.join(cmd)} did not listen")
        threading.Thread(target=lambda: [None for _ in p.stdout], daemon=True).start()
        with socket.create_connection(("127.0.0.1", port)) as sock:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
            # Only the tail is kept: this script's own memory is where a
            # child's peak starts from (the start-up rows).
            buffer = bytearray()

            def until(needle):
                received = len(buffer)
                while needle not in buffer:
                    chunk = sock.recv(1 << 16)
                    if not chunk:
                        sys.exit(f"table: the console closed while waiting for {needle!r}")
                    received += len(chunk)
                    buffer.extend(chunk)
                    if needle not in buffer and len(buffer) > len(needle):
                        del buffer[:len(buffer) - len(needle)]
                at = buffer.index(needle) + len(needle)
                received -= len(buffer) - at
                del buffer[:at]
                return received

            until(b"Brelk(1)# ")
            start = time.perf_counter()
            sock.sendall(command.encode() + b"\r")
            size = until(b"Brelk(2)# ")
            seconds = time.perf_counter() - start
            sock.sendall(b"QUIT\r")
        p.stdin.write("quit\n")
        p.stdin.flush()
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            print(f"table: {' '.join(cmd)} did not end within 60 s of quit", file=sys.stderr)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    return seconds, size


def brelk_cmd(args, root, extra):
    return [args.brelk, "--root", root, "--no-listen", "--clock", "fast"] + extra + ["--exit"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--brelk", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                    "brelk"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--exe", default=os.path.join(os.path.dirname(__file__), "..", "build-exe",
                                                  "brelk.exe"))
    ap.add_argument("--exe-runs", type=int, default=3)
    args = ap.parse_args()
    args.brelk = os.path.abspath(args.brelk)
    args.exe = os.path.abspath(args.exe)
    exe = os.path.isfile(args.exe)
    if not exe:
        print(f"table: {args.exe} not built (scripts/build-exe): the executable's rows are "
              "left out", file=sys.stderr)
    ash = shutil.which("busybox")
    if not ash:
        sys.exit("table: busybox is needed (scripts/setup installs it)")
    qemu = shutil.which("qemu-system-arm")
    if not qemu:
        sys.exit("table: qemu-system-arm is needed (scripts/setup installs it)")
    build = os.path.dirname(args.brelk)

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

        # BOOT2 of a 16 MB kernel and of a one-page one; the same copy in QEMU.
        with open(os.path.join(root, "kernel.bin"), "wb") as f:
            for _ in range(PRELOADER_PAGES):
                f.write(os.urandom(4096))
        with open(os.path.join(root, "page.bin"), "wb") as f:
            f.write(os.urandom(4096))
        for name, kernel in (("bootkernel.txt", "kernel.bin"), ("boot1p.txt", "page.bin")):
            with open(os.path.join(root, name), "w") as f:
                f.write(f'SET MTYPE {MACHINE_TYPE}\nSET KERNEL "{kernel}"\nSET BOOTSPD 0\n'
                        'SET RAMSIZE 0x4000000\nBOOT2\n')
        entries = {name: write_qemu_image(build, pages, os.path.join(root, name))
                   for name, pages in (("qemukernel.bin", PRELOADER_PAGES), ("qemu1p.bin", 1))}
        boot = ["--profile", "generic-pxa270", "--run"]
        boot_end = "[handoff] kernel entered at a0008000"

        # Each list holds (wall, CPU) pairs.
        script, shell = [], []
        pwf, vwf, empty, dd, written = [], [], [], [], []
        copykernel, copy1p, qemukernel, qemu1p, boot1p, start = [], [], [], [], [], []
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
            copykernel.append(brelk_boot_time(brelk_cmd(args, root, boot + ["bootkernel.txt"]), root,
                                          boot_end))
            copy1p.append(brelk_boot_time(brelk_cmd(args, root, boot + ["boot1p.txt"]), root,
                                          boot_end))
            for into, name in ((qemukernel, "qemukernel.bin"), (qemu1p, "qemu1p.bin")):
                into.append(qemu_boot_time(qemu, os.path.join(root, name), entries[name]))
            t, _, out, c = run(brelk_cmd(args, root, boot + ["boot1p.txt"]), root)
            if boot_end not in out:
                sys.exit("table: BOOT2 did not reach the kernel's entry:\n" + out)
            boot1p.append((t, c))
            t, _, _, c = run(brelk_cmd(args, root, ["--profile", "generic-pxa270"]), root)
            start.append((t, c))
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

        # The executable beside the Linux build, run after run.
        exe_script, linux_script, exe_dump, linux_dump = [], [], [], []
        dump = "PD 0xA0000000 0x100000"
        console = [args.brelk, "--root", root, "--clock", "fast"]
        for _ in range(args.exe_runs if exe else 0):
            for into, extra in ((linux_script, []), (exe_script, ["--exe", args.exe])):
                t, _, out, c = run(brelk_cmd(args, root, extra + ["--run", "set.txt"]), root)
                if f"[log] {lines}" not in out:
                    sys.exit("table: the script did not count to the end:\n" + out)
                into.append((t, c))
            for into, extra in ((linux_dump, []), (exe_dump, ["--exe", args.exe])):
                into.append(console_dump_time(console + extra, root, dump))
            if exe_dump[-1][1] != linux_dump[-1][1]:
                sys.exit(f"table: the executable's dump is {exe_dump[-1][1]} bytes, the Linux "
                         f"build's {linux_dump[-1][1]}")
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
    # The copy loop: ldr, str, cmp, bne for each word, a few more per page.
    insns = (PRELOADER_PAGES - 1) * (4 * 1024 + 9)
    b = max(median(copykernel) - median(copy1p), 1e-6)
    q = max(median(qemukernel) - median(qemu1p), 1e-6)
    mb = PRELOADER_PAGES * 4 // 1024
    rows.append((f"emulated core: the preloader's copy loop, {mb} MB "
                 f"(boot of a {mb} MB kernel less one of a page, to the kernel's entry)",
                 f"{b * 1000:.0f} ms ({insns / b / 1e6:.0f} M instructions/s)",
                 f"QEMU -M mainstone {q * 1000:.0f} ms ({insns / q / 1e6:.0f} M instructions/s)",
                 f"{q / b:.2f}× the speed of QEMU"))
    w, wc = wall(boot1p), cpu(boot1p)
    sw, sc = wall(start), cpu(start)
    rows.append(("`BOOT2` of a one-page kernel, whole process",
                 f"{w * 1000:.0f} ms ({wc * 1000:.0f} ms CPU)",
                 f"the same start-up without it {sw * 1000:.0f} ms ({sc * 1000:.0f} ms CPU)",
                 f"+{(w - sw) * 1000:.0f} ms for `BOOT2`"))
    if exe_script:
        lw, lc = wall(linux_script), cpu(linux_script)
        ew, ec = wall(exe_script), cpu(exe_script)
        rows.append((f"the executable on the simulated handheld: {lines:,}-line script "
                     "`SET x x+1`, whole process",
                     f"{ew:.2f} s ({ec:.2f} s CPU)",
                     f"the Linux build {lw * 1000:.0f} ms ({lc * 1000:.0f} ms CPU)",
                     f"{ew / lw:.0f}× the Linux build's time (goal 5×)"))
        ld = median(t for t, _ in linux_dump)
        ed = median(t for t, _ in exe_dump)
        rows.append((f"the executable on the simulated handheld: `{dump}` to a console client "
                     f"({exe_dump[0][1] / MB:.1f} MB of text), command to next prompt",
                     f"{ed:.2f} s", f"the Linux build {ld * 1000:.0f} ms",
                     f"{ed / ld:.0f}× the Linux build's time (goal 5×)"))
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
          f"{os.getloadavg()[0]:.1f}; medians of {args.runs} runs"
          + (f" ({args.exe_runs} for the executable's rows)" if exe_script else "") + ".\n")
    print("| What | Brelk | Reference | Ratio |")
    print("|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
