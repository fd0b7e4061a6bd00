#!/usr/bin/env python3
"""The remote console's figures beside their references, with the ratios.

  round trip   a trivial command (SET x 1) typed by an ordinary client, until
               its next prompt has arrived  vs  a 9-byte ping-pong over
               loopback TCP between two plain sockets
  key echo     one typed key until its echo has arrived  vs  the same ping-pong
  1 MiB dump   PD of 1 MiB read by a client until the next prompt  vs
               hexdump -v -C of 1 MiB piped to nc, read by the same kind of
               reader on loopback

Usage: bench/console.py [path of brelk]   (default: build/brelk)
Run on request; not part of the tests.
"""

import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROUNDS = 200
DUMP_RUNS = 5


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_until(sock, needle, buffer):
    while needle not in buffer[0]:
        chunk = sock.recv(1 << 20)
        if not chunk:
            raise RuntimeError("connection closed while waiting for %r" % needle)
        buffer[0] += chunk
    at = buffer[0].index(needle) + len(needle)
    got, buffer[0] = buffer[0][:at], buffer[0][at:]
    return got


def start_brelk(binary, root):
    port = free_port()
    proc = subprocess.Popen([binary, "--root", root, "--port", str(port), "--listen"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    for line in proc.stdout:
        if line.startswith("[status] Waiting for connection"):
            break
    threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
    return proc, port


def console(port):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    buffer = [b""]
    read_until(sock, b"Brelk(1)# ", buffer)
    return sock, buffer


def median_ms(samples):
    return statistics.median(samples) * 1000


def console_round_trips(port):
    sock, buffer = console(port)
    trips, echoes = [], []
    n = 2
    for _ in range(ROUNDS):
        start = time.perf_counter()
        sock.sendall(b"SET x 1\r")
        read_until(sock, b"Brelk(%d)# " % n, buffer)
        trips.append(time.perf_counter() - start)
        n += 1
    for _ in range(ROUNDS):
        start = time.perf_counter()
        sock.sendall(b"a")
        read_until(sock, b"a", buffer)
        echoes.append(time.perf_counter() - start)
        sock.sendall(b"\x7f")  # and erase it again
        read_until(sock, b"\x1b[D \x1b[D", buffer)
    dumps = []
    for _ in range(DUMP_RUNS):
        start = time.perf_counter()
        sock.sendall(b"PD 0xA0000000 0x100000\r")
        read_until(sock, b"Brelk(%d)# " % n, buffer)
        dumps.append(time.perf_counter() - start)
        n += 1
    sock.sendall(b"QUIT\r")
    sock.close()
    return median_ms(trips), median_ms(echoes), median_ms(dumps)


def loopback_round_trip():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)

    def echo():
        conn, _ = server.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while True:
            data = conn.recv(64)
            if not data:
                break
            conn.sendall(data)
        conn.close()

    threading.Thread(target=echo, daemon=True).start()
    sock = socket.create_connection(server.getsockname())
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    samples = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        sock.sendall(b"SET x 1\r\n")
        got = b""
        while len(got) < 9:
            got += sock.recv(64)
        samples.append(time.perf_counter() - start)
    sock.close()
    server.close()
    return median_ms(samples)


def hexdump_through_nc(data_file):
    samples = []
    for _ in range(DUMP_RUNS):
        server = socket.socket()
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        port = server.getsockname()[1]
        done = threading.Event()

        def sink():
            conn, _ = server.accept()
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
            while conn.recv(1 << 20):
                pass
            conn.close()
            done.set()

        threading.Thread(target=sink, daemon=True).start()
        start = time.perf_counter()
        subprocess.run("hexdump -v -C '%s' | nc -N 127.0.0.1 %d" % (data_file, port),
                       shell=True, check=True)
        done.wait()
        samples.append(time.perf_counter() - start)
        server.close()
    return median_ms(samples)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/brelk"
    with tempfile.TemporaryDirectory(prefix="brelk-bench-") as root:
        proc, port = start_brelk(binary, root)
        try:
            trip, echo, dump = console_round_trips(port)
        finally:
            proc.stdin.write("quit\n")
            proc.stdin.flush()
            proc.wait(timeout=10)
        data_file = os.path.join(root, "random.bin")
        with open(data_file, "wb") as f:
            f.write(os.urandom(1 << 20))
        ping = loopback_round_trip()
        hexdump = hexdump_through_nc(data_file)

    print("%-34s %12s %12s %8s" % ("console figure (median)", "brelk", "reference", "ratio"))
    print("%-34s %10.3f ms %10.3f ms %7.1fx" % ("round trip of SET x 1", trip, ping, trip / ping))
    print("%-34s %10.3f ms %10.3f ms %7.1fx" % ("echo of one key", echo, ping, echo / ping))
    print("%-34s %10.1f ms %10.1f ms %7.2fx" % ("1 MiB dump (PD vs hexdump | nc)", dump, hexdump,
                                                 dump / hexdump))
    print("(ratio: brelk's time over the reference's; a dump ratio at or below 1 is as fast or "
          "faster)")


if __name__ == "__main__":
    main()
