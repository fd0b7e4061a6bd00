#!/usr/bin/env python3
"""Writes a program that reaches every function of an import table through a
table of their addresses: compiled against the platform API, it shows that
each row names a function the API declares (or the compiler fails), and its
image imports every row."""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import elf2pe  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    rows = elf2pe.read_table(args.table)
    lines = [
        f"// Made by tests/exe/every_import.py from {Path(args.table).name}.",
        '#include "platform/wince.h"',
        "",
        "using namespace ws;",
        "",
        "extern const void* const everyImport[];",
        "const void* const everyImport[] = {",
    ]
    lines += [f"    reinterpret_cast<const void*>(&{row.name})," for row in rows]
    lines += [
        "};",
        "",
        "int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {",
        "    int present = 0;",
        f"    for (int i = 0; i < {len(rows)}; ++i)",
        "        present += *static_cast<const void* const volatile*>(&everyImport[i]) != nullptr;",
        "    return present;",
        "}",
    ]
    Path(args.output).write_text("\n".join(lines) + "\n", encoding="ascii")


if __name__ == "__main__":
    main()
