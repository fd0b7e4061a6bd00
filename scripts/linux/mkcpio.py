#!/usr/bin/env python3
"""Writes a newc cpio archive, the format of a Linux initial RAM disk.

Usage: mkcpio.py OUTPUT ENTRY...
  dir PATH MODE            a directory
  nod PATH MODE c|b MAJ MIN  a device node
  file PATH MODE SOURCE    a regular file with the bytes of SOURCE
MODE is octal. Owner and group are 0, times are 0, so the archive depends
only on its entries.
"""
import stat
import sys


def header(ino, mode, nlink, size, rdev_major, rdev_minor, name):
    namez = name.encode() + b"\0"
    fields = [ino, mode, 0, 0, nlink, 0, size, 0, 0, rdev_major, rdev_minor, len(namez), 0]
    head = b"070701" + b"".join(b"%08X" % f for f in fields)
    return pad(head + namez)


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    out = bytearray()
    args = argv[2:]
    ino = 1
    while args:
        kind = args.pop(0)
        try:
            if kind == "dir":
                path, mode = args.pop(0), int(args.pop(0), 8)
                out += header(ino, stat.S_IFDIR | mode, 2, 0, 0, 0, path)
            elif kind == "nod":
                path, mode, typ = args.pop(0), int(args.pop(0), 8), args.pop(0)
                major, minor = int(args.pop(0)), int(args.pop(0))
                if typ not in ("c", "b"):
                    sys.exit(f"mkcpio: device type must be c or b, not {typ!r}")
                fmt = stat.S_IFCHR if typ == "c" else stat.S_IFBLK
                out += header(ino, fmt | mode, 1, 0, major, minor, path)
            elif kind == "file":
                path, mode, source = args.pop(0), int(args.pop(0), 8), args.pop(0)
                with open(source, "rb") as f:
                    data = f.read()
                out += header(ino, stat.S_IFREG | mode, 1, len(data), 0, 0, path)
                out += pad(data)
            else:
                sys.exit(f"mkcpio: unknown entry kind {kind!r}")
        except (IndexError, ValueError):
            sys.exit(f"mkcpio: incomplete or malformed {kind} entry")
        ino += 1
    out += header(0, 0, 1, 0, 0, 0, "TRAILER!!!")
    with open(argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
