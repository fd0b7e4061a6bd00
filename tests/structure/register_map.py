#!/usr/bin/env python3
"""Every register declared once: in the register map, nowhere else.

Usage: register_map.py SOURCE_DIR [C_COMPILER]

The register map (platform/regs/) is read through its third view: the
preprocessor with REGS_CHECK turns each declaration into a record
(%kind name expression). The check then finds

  in the map:  a name declared twice, two registers or two blocks at one
               address, two registers of one layout at one offset (a
               second name of a register is declared as such: an alias);
  elsewhere:   a register's or a block's address written as a number, a
               register, a block or a layout register declared again
               (#define, .equ, constexpr) with a number or a base in its
               value, a block base composed with an offset
               (GPIO_BASE + gpio::GPLR0), a register composed with a
               stride (DDADR0 + 16 * c)

in every C++ and assembler source of the repository but the map itself and
the tests (which write the manuals' values a second time on purpose).
"""
import pathlib
import re
import subprocess
import sys

SOURCE_SUFFIXES = {".cpp", ".cc", ".h", ".S"}
SKIPPED_TOP = {"tests", ".git"}


def preprocess_map(root, compiler):
    headers = sorted((root / "platform" / "regs").glob("*.h"))
    unit = "".join(f'#include "{h.relative_to(root)}"\n' for h in headers)
    out = subprocess.run(
        [compiler, "-E", "-P", "-x", "assembler-with-cpp", "-DREGS_CHECK", f"-I{root}", "-"],
        input=unit, capture_output=True, text=True, check=True).stdout
    records = []
    for item in out.split(";"):
        item = " ".join(item.split())
        if not item:
            continue
        m = re.fullmatch(r"%\s*(\w+)\s+(\w+)\s*(.*)", item)
        if not m:
            raise SystemExit(f"register map: unreadable declaration '{item}'")
        records.append(m.groups())
    return records


def evaluate(expr, values):
    def name(m):
        word = m.group(0)
        if word not in values:
            raise SystemExit(f"register map: '{word}' used before it is declared")
        return str(values[word])
    text = re.sub(r"\b[A-Za-z_]\w*\b", name, expr)
    if not re.fullmatch(r"[0-9xXa-fA-F\s()+\-*/<>|&]*", text):
        raise SystemExit(f"register map: cannot evaluate '{expr}'")
    return eval(text.replace("/", "//"), {"__builtins__": {}})  # noqa: S307 (digits only)


def check_map(records, errors):
    values, kinds = {}, {}
    for kind, name, expr in records:
        if name in values:
            errors.append(f"platform/regs: {name} declared twice")
            continue
        alias = kind == "alias" or re.fullmatch(r"\(\s*([A-Za-z_]\w*)\s*\)", expr)
        values[name] = evaluate(expr, values)
        kinds[name] = "alias" if alias else kind

    def unique(kind_set, what, key=lambda n: values[n]):
        seen = {}
        for n, k in kinds.items():
            if k not in kind_set:
                continue
            v = key(n)
            if v in seen:
                errors.append(f"platform/regs: {n} and {seen[v]} are {what} "
                              f"{values[n]:#x}; declare the second name as an alias")
            else:
                seen[v] = n

    unique({"reg", "array"}, "registers at")
    unique({"block"}, "blocks at")
    unique({"layout"}, "layout registers at", key=lambda n: (n.split("_")[0], values[n]))
    return values, kinds


def strip(text, assembler):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"//[^\n]*", "", text)
    if assembler:
        text = re.sub(r"@[^\n]*", "", text)
    return text


def check_sources(root, values, kinds, errors):
    # The start of the register space is also 1 << 30, a number too common
    # (a size, a flag) to be told apart; every other address counts.
    addresses = {v: n for n, v in values.items()
                 if kinds[n] in ("reg", "array", "block") and 0x40000000 < v < 0x50000000}
    register_names = {n for n, k in kinds.items() if k in ("reg", "array", "block", "alias")}
    layout_names = {n.split("_", 1)[1] for n, k in kinds.items() if k == "layout"}
    declared = register_names | layout_names
    names = "|".join(sorted(register_names, key=len, reverse=True))
    number = r"(?:0[xX][0-9A-Fa-f]+|\d+)"
    stride = re.compile(rf"\b({names})\s*\+\s*(?:{number}\s*\*|\w+\s*\*\s*{number}\b)"
                        rf"|{number}\s*\*\s*\w+\s*\+\s*\b({names})\b")
    composed = re.compile(r"\b\w*_BASE\s*\+\s*(?:pxa::)?[a-z0-9]+::\w+")
    declaration = re.compile(
        r"#\s*define\s+([A-Z][A-Z0-9_]*)\s+(.*)"
        r"|\.(?:equ|set|equiv)\s+([A-Z][A-Z0-9_]*)\s*,\s*(.*)"
        r"|(?:\bconstexpr\b[^;=]*?\b|,\s*)([A-Z][A-Z0-9_]*)\s*=(?!=)\s*([^;,\n]*)")
    literal = re.compile(rf"\b{number}[uUlL]*\b")

    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root)
        if (path.suffix not in SOURCE_SUFFIXES or not path.is_file()
                or rel.parts[0] in SKIPPED_TOP or rel.parts[0].startswith("build")
                or rel.parts[:2] == ("platform", "regs")):
            continue
        text = strip(path.read_text(errors="replace"), path.suffix == ".S")
        for lineno, line in enumerate(text.split("\n"), 1):
            where = f"{rel}:{lineno}"
            for m in literal.finditer(line):
                v = int(m.group(0).rstrip("uUlL"), 0)
                if v in addresses:
                    errors.append(f"{where}: {m.group(0)} is the address of {addresses[v]}")
            for m in declaration.finditer(line):
                name, value = [g for g in m.groups() if g is not None]
                if name in declared and re.search(rf"{number}|_BASE\b", value):
                    errors.append(f"{where}: {name} declared again ({value.strip()})")
            for m in composed.finditer(line):
                errors.append(f"{where}: '{m.group(0)}' composes a base and an offset")
            for m in stride.finditer(line):
                errors.append(f"{where}: '{m.group(0)}' composes a register and a stride")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    errors = []
    compiler = sys.argv[2] if len(sys.argv) > 2 else "cc"
    values, kinds = check_map(preprocess_map(root, compiler), errors)
    check_sources(root, values, kinds, errors)
    for e in errors:
        print(e)
    print(f"register map: {sum(k != 'const' for k in kinds.values())} declarations, "
          f"{len(errors)} problem(s)")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
