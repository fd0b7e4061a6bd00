#!/usr/bin/env python3
"""The folder graph drawn from the includes.

Every quoted include names its folder ("memory/physmap.h", "sim/hw/bus.h").
A folder may include its own headers and those of the folders it is allowed
to reach: the ones below it, never one above. The program's folders are
libraries whose include roots already make an upward include fail to build;
this check draws the same graph for the whole tree, the simulated handheld's
floors included, and fails on any arrow that runs back up.
"""
import pathlib
import re
import sys

# folder -> the folders it may include (besides itself). Order: top first.
PROGRAM = {
    "shell": {"console", "boot", "trace", "watch", "dumpers", "devices", "alloc", "board",
              "memory", "script", "output", "resources", "platform"},
    "console": {"board", "memory", "script", "output", "resources", "platform"},
    "boot": {"board", "memory", "script", "output", "resources", "platform"},
    "trace": {"board", "memory", "script", "output", "resources", "platform"},
    "watch": {"board", "memory", "script", "output", "resources", "platform"},
    "dumpers": {"board", "memory", "script", "output", "resources", "platform"},
    "devices": {"board", "memory", "script", "output", "resources", "platform"},
    "alloc": {"board", "memory", "script", "output", "resources", "platform"},
    "board": {"memory", "script", "output", "resources", "platform"},
    "memory": {"script", "output", "resources", "platform"},
    "script": {"output", "resources", "platform"},
    "output": {"resources", "platform"},
    "resources": set(),
    "platform": set(),
}
# The simulated handheld: the machine's hub and the profile's access at its
# root, under the hardware, under the operating system's services, under the
# harness that assembles the handheld. It sees the platform API, nothing of
# the program.
SIM = {
    "sim/harness": {"sim/os", "sim/hw", "sim", "platform"},
    "sim/os": {"sim/hw", "sim", "platform"},
    "sim/hw": {"sim", "platform"},
    "sim": {"platform"},
}
# The platform API on the handheld: like the simulated handheld, it sees the
# platform API and nothing of the program.
DEVICE = {"device": {"platform"}}
FREE = {"host", "tests", "fuzz", "bench"}  # the entry point, tests, tools: see everything

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of_include(path):
    parts = path.split("/")
    if parts[0] == "sim" and len(parts) > 2 and parts[1] in ("hw", "os", "harness"):
        return "sim/" + parts[1]
    return parts[0] if len(parts) > 1 else None


def folder_of_file(rel):
    parts = rel.parts
    if parts[0] == "sim":
        if len(parts) > 2 and parts[1] in ("hw", "os", "harness"):
            return "sim/" + parts[1]
        return "sim"
    return parts[0]


def main(root):
    root = pathlib.Path(root)
    rules = {**PROGRAM, **SIM, **DEVICE}
    wrong = []
    for f in sorted(root.rglob("*")):
        if f.suffix not in (".h", ".cpp", ".cc", ".S", ".c") or not f.is_file():
            continue
        rel = f.relative_to(root)
        if rel.parts[0].startswith("build") or rel.parts[0].startswith("."):
            continue
        here = folder_of_file(rel)
        if here in FREE or here not in rules:
            continue
        for inc in INCLUDE.findall(f.read_text(errors="replace")):
            there = folder_of_include(inc)
            if there is None or there == here:
                continue
            if there not in rules[here]:
                wrong.append(f"{rel}: includes {inc} ({here} -> {there})")
    for line in wrong:
        print(line)
    print(f"{len(wrong)} upward or sideways includes")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
