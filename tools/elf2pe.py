#!/usr/bin/env python3
"""Makes the handheld's Windows CE executable from the ELF image the cross
linker writes (cmake/wince-arm.ld): a PE32 image for ARM, Windows CE GUI
subsystem, that imports the platform's functions by name, carries the
program's resources and a base relocation for every absolute address.

Two steps, each a subcommand:

  imports  Reads a first link of the program (made with the platform's
           functions left undefined) and the table of imports
           (platform/wince/imports.tsv). Every function the program calls
           and does not define must have a row, and every row must be
           called; then it writes an assembly file with, for each called
           function, a stub under the function's own symbol that jumps
           through the function's slot of the import address table, and
           the table itself. The program is linked again with that file.

  image    Reads that second link and writes the PE image.

Debian's binutils have no ARM PE target, and lld links only Thumb-2 Windows
images: hence this tool.
"""

import argparse
import re
import struct
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

from elftools.elf.constants import SH_FLAGS
from elftools.elf.elffile import ELFFile
from elftools.elf.enums import ENUM_RELOC_TYPE_ARM as RELOC
from elftools.elf.relocation import RelocationSection

IMAGE_BASE = 0x00010000
SECTION_ALIGNMENT = 0x1000
FILE_ALIGNMENT = 0x200
SUBSYSTEM_VERSION = (4, 20)
IMAGE_FILE_MACHINE_ARM = 0x01C0
IMAGE_SUBSYSTEM_WINDOWS_CE_GUI = 9
IMAGE_REL_BASED_ABSOLUTE = 0
IMAGE_REL_BASED_HIGHLOW = 3
# A process's main thread: the platform's default stack reservation (64 KB).
DEFAULT_STACK_RESERVE = 0x10000

# Where each section of the ELF layout goes in the PE image, and the PE
# sections' characteristics (code/initialised data, readable, writable,
# executable, discardable).
SCN_CODE = 0x00000020
SCN_INITIALIZED_DATA = 0x00000040
SCN_UNINITIALIZED_DATA = 0x00000080
SCN_DISCARDABLE = 0x02000000
SCN_EXECUTE = 0x20000000
SCN_READ = 0x40000000
SCN_WRITE = 0x80000000
PE_SECTION_OF = {
    ".text": ".text",
    ".rdata": ".rdata",
    ".data": ".data",
    ".tdata": ".rdata",
    ".bss": ".data",
    ".idata": ".idata",
}
CHARACTERISTICS = {
    ".text": SCN_CODE | SCN_EXECUTE | SCN_READ,
    ".rdata": SCN_INITIALIZED_DATA | SCN_READ,
    ".data": SCN_INITIALIZED_DATA | SCN_READ | SCN_WRITE,
    # The loader writes the import address table.
    ".idata": SCN_INITIALIZED_DATA | SCN_READ | SCN_WRITE,
    ".rsrc": SCN_INITIALIZED_DATA | SCN_READ,
    ".reloc": SCN_INITIALIZED_DATA | SCN_DISCARDABLE | SCN_READ,
}

# Relocations whose field holds an absolute 32-bit address: each needs a
# base relocation. R_ARM_TARGET1 is absolute because the link says
# --target1-abs (cmake/wince-arm-toolchain.cmake).
ABSOLUTE_RELOCATIONS = {RELOC["R_ARM_ABS32"], RELOC["R_ARM_TARGET1"], RELOC["R_ARM_ABS32_NOI"]}
# Relocations that hold no absolute address: distances between two places
# of the image (which the loader moves as one), offsets into a thread's
# block, or markers. R_ARM_TARGET2 is relative (--target2=rel).
POSITION_FREE_RELOCATIONS = {
    RELOC[name]
    for name in (
        "R_ARM_NONE",
        "R_ARM_V4BX",
        "R_ARM_PC24",
        "R_ARM_REL32",
        "R_ARM_REL32_NOI",
        "R_ARM_CALL",
        "R_ARM_JUMP24",
        "R_ARM_PLT32",
        "R_ARM_THM_CALL",
        "R_ARM_THM_JUMP24",
        "R_ARM_THM_JUMP11",
        "R_ARM_THM_JUMP8",
        "R_ARM_PREL31",
        "R_ARM_TARGET2",
        "R_ARM_TLS_LE32",
    )
}
RELOCATION_NAMES = {number: name for name, number in RELOC.items() if name != "_default_"}

# The platform's functions are declared as C++ functions (platform/wince/),
# in the global namespace and, for the sockets, in namespace ws; a function
# declared extern "C" is reached under its own name.
PLATFORM_NAMESPACES = ("", "ws::")
# Stubs the linker makes itself (interworking, long branches) hold absolute
# addresses that no relocation records.
LINKER_STUB = re.compile(r"^__.+_(veneer|from_arm|from_thumb)$")


class ImageError(Exception):
    """The input cannot make a correct image; the message says why."""


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


# --- The table of imports ---------------------------------------------------


@dataclass(frozen=True)
class Row:
    library: str
    name: str
    line: int


def read_table(path):
    """The rows of an import table: library and function, separated by white
    space; '#' starts a comment. A function has one row."""
    rows, seen, problems = [], {}, []
    for number, text in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        text = text.split("#", 1)[0].strip()
        if not text:
            continue
        fields = text.split()
        if len(fields) != 2:
            problems.append(f"{path}:{number}: a row is a library and a function: {text!r}")
            continue
        library, name = fields
        if not re.fullmatch(r"[a-z0-9_]+\.dll", library):
            problems.append(f"{path}:{number}: {library!r} is no library name (lower case, .dll)")
            continue
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            problems.append(f"{path}:{number}: {name!r} is no function name")
            continue
        if name in seen:
            problems.append(f"{path}:{number}: {name} has a row already, line {seen[name]}")
            continue
        seen[name] = number
        rows.append(Row(library, name, number))
    if problems:
        raise ImageError("\n".join(problems))
    return rows


def libraries_in_order(rows):
    """The table's libraries, in the order of their first rows."""
    order = []
    for row in rows:
        if row.library not in order:
            order.append(row.library)
    return order


# --- ELF reading --------------------------------------------------------------


class Elf:
    """The parts of the linked ELF image this tool reads."""

    def __init__(self, path):
        self.path = str(path)
        with open(path, "rb") as f:
            elf = ELFFile(f)
            if elf["e_machine"] != "EM_ARM" or elf.elfclass != 32 or not elf.little_endian:
                raise ImageError(f"{path}: not a 32-bit little-endian ARM ELF image")
            if elf["e_type"] != "ET_EXEC":
                raise ImageError(f"{path}: not a linked executable")
            self.entry = elf["e_entry"]
            self.sections = []
            for index, s in enumerate(elf.iter_sections()):
                self.sections.append(
                    {
                        "index": index,
                        "name": s.name,
                        "type": s["sh_type"],
                        "flags": s["sh_flags"],
                        "addr": s["sh_addr"],
                        "size": s["sh_size"],
                        "data": s.data() if s["sh_type"] != "SHT_NOBITS" else b"",
                    }
                )
            symtab = elf.get_section_by_name(".symtab")
            if symtab is None:
                raise ImageError(f"{path}: no symbol table")
            self.symbols = [
                {
                    "name": sym.name,
                    "value": sym["st_value"],
                    "bind": sym["st_info"]["bind"],
                    "type": sym["st_info"]["type"],
                    "shndx": sym["st_shndx"],
                }
                for sym in symtab.iter_symbols()
            ]
            self.relocations = []
            for s in elf.iter_sections():
                if not isinstance(s, RelocationSection):
                    continue
                target = self.sections[s["sh_info"]]
                if not target["flags"] & SH_FLAGS.SHF_ALLOC:
                    continue
                if s.is_RELA():
                    raise ImageError(f"{path}: {s.name}: RELA relocations are not ARM's")
                for r in s.iter_relocations():
                    self.relocations.append(
                        {
                            "offset": r["r_offset"],
                            "type": r["r_info_type"],
                            "symbol": self.symbols[r["r_info_sym"]],
                            "section": target["name"],
                        }
                    )

    def loaded_sections(self):
        """Sections that take place in the image, in address order; a
        thread-local NOBITS section has an address but no place."""
        loaded = [
            s
            for s in self.sections
            if s["flags"] & SH_FLAGS.SHF_ALLOC
            and s["size"] > 0
            and not (s["type"] == "SHT_NOBITS" and s["flags"] & SH_FLAGS.SHF_TLS)
        ]
        return sorted(loaded, key=lambda s: s["addr"])

    def word(self, address):
        for s in self.sections:
            if s["type"] == "SHT_PROGBITS" and s["flags"] & SH_FLAGS.SHF_ALLOC:
                if s["addr"] <= address and address + 4 <= s["addr"] + s["size"]:
                    return struct.unpack_from("<I", s["data"], address - s["addr"])[0]
        return None


def referenced_undefined(elf):
    """The strong undefined symbols that the image's code and data refer to
    (weak ones are allowed to stay undefined: they are null)."""
    return sorted(
        {
            r["symbol"]["name"]
            for r in elf.relocations
            if r["symbol"]["shndx"] == "SHN_UNDEF"
            and r["symbol"]["bind"] == "STB_GLOBAL"
            and r["symbol"]["name"]
        }
    )


def demangle(symbols, cxxfilt):
    """Readable names of C++ symbols (the others as they are)."""
    if not symbols:
        return {}
    result = subprocess.run(
        [cxxfilt],
        input="\n".join(symbols) + "\n",
        capture_output=True,
        text=True,
        check=True,
    )
    readable = result.stdout.splitlines()
    if len(readable) != len(symbols):
        raise ImageError(f"{cxxfilt} gave {len(readable)} names for {len(symbols)} symbols")
    return dict(zip(symbols, readable))


def platform_function(symbol, readable):
    """The platform's name of the function a symbol names, or None when the
    symbol cannot be one of the platform's functions."""
    if not symbol.startswith("_Z"):
        return symbol if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", symbol) else None
    m = re.fullmatch(r"((?:[A-Za-z_]\w*::)*)([A-Za-z_]\w*)\(.*\)", readable)
    if m and m.group(1) in PLATFORM_NAMESPACES:
        return m.group(2)
    return None


def match_imports(table_path, rows, undefined, readable):
    """Pairs each called platform function with its row: {row: [symbols]},
    in table order. Fails, listing every problem, when a function the
    program calls has no row or a row names a function it does not call."""
    by_name = {row.name: row for row in rows}
    called, problems = {}, []
    for symbol in undefined:
        name = platform_function(symbol, readable.get(symbol, symbol))
        row = by_name.get(name) if name else None
        if row is None:
            shown = readable.get(symbol, symbol)
            what = shown if shown == symbol else f"{shown} ({symbol})"
            problems.append(
                f"{what} is called but neither defined by the program "
                f"nor a row of {table_path}"
            )
            continue
        called.setdefault(row, []).append(symbol)
    for row in rows:
        if row not in called:
            problems.append(
                f"{table_path}:{row.line}: {row.library} {row.name} is not called by the program"
            )
    if problems:
        raise ImageError("\n".join(problems))
    return {row: sorted(called[row]) for row in rows}


def iat_symbol(name):
    return f"__imp_{name}"


def stubs_assembly(called, rows):
    """Assembly of the import stubs and the import address table."""
    out = [
        "@ Made by tools/elf2pe.py from the table of imports: a stub for each",
        "@ platform function the program calls, under the symbol the program",
        "@ calls it by, and the import address table the stubs jump through.",
        "    .syntax unified",
        "    .arm",
    ]
    # Each stub: ip = the address of the function's slot, then pc = the
    # slot's word. Loading pc switches to Thumb state when the platform's
    # function is Thumb code.
    for row, symbols in called.items():
        for symbol in symbols:
            out += [
                f"    .section .text.{symbol},\"ax\",%progbits",
                "    .balign 4",
                f"    .global {symbol}",
                f"    .type {symbol}, %function",
                f"{symbol}:",
                "    .fnstart",
                "    .cantunwind",
                "    ldr ip, [pc]",
                "    ldr pc, [ip]",
                f"    .word {iat_symbol(row.name)}",
                "    .fnend",
                f"    .size {symbol}, . - {symbol}",
            ]
    out += ["    .section .idata.iat,\"aw\",%progbits", "    .balign 4"]
    for library in libraries_in_order(list(called)):
        out.append(f"@ {library}")
        for row in called:
            if row.library == library:
                out += [
                    f"    .global {iat_symbol(row.name)}",
                    f"{iat_symbol(row.name)}:",
                    "    .word 0",
                ]
        out.append("    .word 0")
    return "\n".join(out) + "\n"


# --- Resources ------------------------------------------------------------------


@dataclass(frozen=True)
class Resource:
    type: object  # int or str
    name: object  # int or str
    language: int
    data: bytes


def _res_id(buf, pos):
    if struct.unpack_from("<H", buf, pos)[0] == 0xFFFF:
        return struct.unpack_from("<H", buf, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", buf, end)[0] != 0:
        end += 2
    return buf[pos:end].decode("utf-16-le"), end + 2


def read_res(path):
    """The resources of a compiled resource file (.res): one record per
    resource, a header (sizes, type, name, language) and the data, each
    record on a four-byte boundary. The empty first record marks the
    32-bit format."""
    buf = Path(path).read_bytes()
    resources, pos = [], 0
    try:
        while pos < len(buf):
            data_size, header_size = struct.unpack_from("<II", buf, pos)
            rtype, p = _res_id(buf, pos + 8)
            name, p = _res_id(buf, p)
            p = align(p, 4)
            _, _, language, _, _ = struct.unpack_from("<IHHII", buf, p)
            if p + 16 != pos + header_size:
                raise ImageError(f"{path}: record at {pos}: header size {header_size} is wrong")
            data = buf[pos + header_size : pos + header_size + data_size]
            if len(data) != data_size:
                raise ImageError(f"{path}: record at {pos}: data cut short")
            if rtype != 0:
                resources.append(Resource(rtype, name, language, bytes(data)))
            pos = align(pos + header_size + data_size, 4)
    except struct.error:
        raise ImageError(f"{path}: record at {pos} cut short") from None
    return resources


def _id_order(key):
    # Named entries come before numbered ones, each in ascending order.
    return (0, key, 0) if isinstance(key, str) else (1, "", key)


def resource_section(resources, rva):
    """The resource section as the platform's resource functions read it: a
    directory of types, under each a directory of names, under each a
    directory of languages whose entries point to data entries (address,
    size) of the data."""
    tree = {}
    for r in resources:
        languages = tree.setdefault(r.type, {}).setdefault(r.name, {})
        if r.language in languages:
            raise ImageError(f"resource {r.type}/{r.name} language {r.language} twice")
        languages[r.language] = r.data

    def directory_size(entries):
        return 16 + 8 * len(entries)

    # Offsets: every directory, then the name strings, then the data entries,
    # then the data.
    directories = [("root", sorted(tree, key=_id_order))]
    for t in sorted(tree, key=_id_order):
        directories.append((("type", t), sorted(tree[t], key=_id_order)))
    for t in sorted(tree, key=_id_order):
        for n in sorted(tree[t], key=_id_order):
            directories.append((("name", t, n), sorted(tree[t][n])))
    offset, where = 0, {}
    for key, entries in directories:
        where[key] = offset
        offset += directory_size(entries)
    strings = {}
    for key, entries in directories:
        if key == "root" or key[0] == "type":
            for e in entries:
                if isinstance(e, str) and e not in strings:
                    strings[e] = offset
                    offset += 2 + 2 * len(e)
    offset = align(offset, 4)
    leaves = []
    for t in sorted(tree, key=_id_order):
        for n in sorted(tree[t], key=_id_order):
            for lang in sorted(tree[t][n]):
                leaves.append((t, n, lang))
    entry_at = {}
    for leaf in leaves:
        entry_at[leaf] = offset
        offset += 16
    data_at = {}
    for leaf in leaves:
        offset = align(offset, 8)
        data_at[leaf] = offset
        offset += len(tree[leaf[0]][leaf[1]][leaf[2]])

    out = bytearray(offset)

    def entry_name(e):
        return 0x80000000 | strings[e] if isinstance(e, str) else e

    for key, entries in directories:
        pos = where[key]
        named = sum(isinstance(e, str) for e in entries)
        struct.pack_into("<IIHHHH", out, pos, 0, 0, 0, 0, named, len(entries) - named)
        for i, e in enumerate(entries):
            if key == "root":
                target = 0x80000000 | where[("type", e)]
            elif key[0] == "type":
                target = 0x80000000 | where[("name", key[1], e)]
            else:
                target = entry_at[(key[1], key[2], e)]
            struct.pack_into("<II", out, pos + 16 + 8 * i, entry_name(e), target)
    for text, pos in strings.items():
        encoded = text.encode("utf-16-le")
        struct.pack_into("<H", out, pos, len(text))
        out[pos + 2 : pos + 2 + len(encoded)] = encoded
    for leaf in leaves:
        data = tree[leaf[0]][leaf[1]][leaf[2]]
        struct.pack_into("<IIII", out, entry_at[leaf], rva + data_at[leaf], len(data), 0, 0)
        out[data_at[leaf] : data_at[leaf] + len(data)] = data
    return bytes(out)


# --- Relocations --------------------------------------------------------------


def base_relocation_sites(elf):
    """The addresses of every absolute address in the image, from the
    relocations the link kept."""
    sites, problems = set(), []
    for r in elf.relocations:
        kind, sym = r["type"], r["symbol"]
        name = RELOCATION_NAMES.get(kind, kind)
        where = f"{r['offset']:#x} in {r['section']} ({name} {sym['name'] or 'section'})"
        if kind in POSITION_FREE_RELOCATIONS:
            continue
        if kind not in ABSOLUTE_RELOCATIONS:
            problems.append(f"{where}: a relocation the image cannot carry")
            continue
        if sym["shndx"] == "SHN_ABS":
            continue  # a number, not an address
        if sym["shndx"] == "SHN_UNDEF":
            if sym["bind"] == "STB_WEAK":
                continue  # null, and stays null
            problems.append(f"{where}: the symbol is undefined")
            continue
        if r["offset"] % 4:
            problems.append(f"{where}: an address at an unaligned place")
            continue
        sites.add(r["offset"])
    if problems:
        raise ImageError("\n".join(problems))
    return sorted(sites)


def relocation_section(sites):
    """Base relocation blocks: for each 4 KB page with addresses in it, the
    page's RVA, the block's size and one 16-bit entry per address (type in
    the top four bits, offset in the page), padded to four bytes."""
    out = bytearray()
    pages = {}
    for address in sites:
        rva = address - IMAGE_BASE
        pages.setdefault(rva & ~0xFFF, []).append(rva & 0xFFF)
    for page in sorted(pages):
        entries = [(IMAGE_REL_BASED_HIGHLOW << 12) | o for o in sorted(pages[page])]
        if len(entries) % 2:
            entries.append(IMAGE_REL_BASED_ABSOLUTE << 12)
        out += struct.pack("<II", page, 8 + 2 * len(entries))
        out += struct.pack(f"<{len(entries)}H", *entries)
    return bytes(out)


# --- The image ------------------------------------------------------------------


@dataclass
class Section:
    name: str
    rva: int
    data: bytearray
    virtual_size: int

    @property
    def characteristics(self):
        flags = CHARACTERISTICS[self.name]
        if not self.data and flags & SCN_INITIALIZED_DATA:
            flags = flags & ~SCN_INITIALIZED_DATA | SCN_UNINITIALIZED_DATA
        return flags


def elf_sections(elf):
    """The PE sections made of the ELF's sections."""
    sections, problems = [], []
    for s in elf.loaded_sections():
        pe_name = PE_SECTION_OF.get(s["name"])
        if pe_name is None:
            problems.append(f"{elf.path}: section {s['name']} has no place in the image")
            continue
        rva = s["addr"] - IMAGE_BASE
        if not sections or sections[-1].name != pe_name:
            if s["addr"] % SECTION_ALIGNMENT or rva < SECTION_ALIGNMENT:
                problems.append(f"{elf.path}: section {s['name']} does not start a page")
                continue
            if any(other.name == pe_name for other in sections):
                problems.append(f"{elf.path}: section {s['name']} is apart from {pe_name}")
                continue
            sections.append(Section(pe_name, rva, bytearray(), 0))
        pe = sections[-1]
        start = rva - pe.rva
        if start < pe.virtual_size:
            problems.append(f"{elf.path}: section {s['name']} overlaps the one before")
            continue
        if s["type"] != "SHT_NOBITS":
            pe.data += bytes(start - len(pe.data)) + s["data"]
        pe.virtual_size = start + s["size"]
    if problems:
        raise ImageError("\n".join(problems))
    return sections


def import_slots(elf, rows):
    """The rows the image imports, by library in table order, each with the
    address of its slot; checks that each library's slots follow one
    another and end with a zero word."""
    by_name = {row.name: row for row in rows}
    slots = {}
    for sym in elf.symbols:
        if sym["name"].startswith("__imp_") and sym["shndx"] != "SHN_UNDEF":
            row = by_name.get(sym["name"][len("__imp_") :])
            if row is None:
                raise ImageError(f"{elf.path}: {sym['name']} names no row of the table")
            slots[row] = sym["value"]
    problems = [
        f"table line {row.line}: {row.library} {row.name} is not imported by the image"
        for row in rows
        if row not in slots
    ]
    if problems:
        raise ImageError("\n".join(problems))
    libraries = []
    for library in libraries_in_order(rows):
        imported = [row for row in rows if row.library == library]
        first = slots[imported[0]]
        for i, row in enumerate(imported):
            if slots[row] != first + 4 * i:
                raise ImageError(f"{elf.path}: the slot of {row.name} is out of order")
        terminator = first + 4 * len(imported)
        if elf.word(terminator) != 0 or any(v == terminator for v in slots.values()):
            raise ImageError(f"{elf.path}: the slots of {library} do not end with a zero word")
        libraries.append((library, first, imported))
    return libraries


def import_directory(libraries, idata, slot_words):
    """Appends the import directory to the .idata section (whose start is the
    import address table): a descriptor per library, its lookup table, the
    function names (hint 0: bound by name) and the library names. Fills
    slot_words {address: value} with the import address table's words."""
    base = idata.rva + align(len(idata.data), 4)
    descriptors = base
    lookup = descriptors + 20 * (len(libraries) + 1)
    pos = lookup + sum(4 * (len(imported) + 1) for _, _, imported in libraries)
    names = bytearray()
    name_rva = {}
    for _, _, imported in libraries:
        for row in imported:
            name_rva[row] = pos + len(names)
            names += struct.pack("<H", 0) + row.name.encode("ascii") + b"\0"
            names += b"\0" * (len(names) % 2)
    library_rva = {}
    for library, _, _ in libraries:
        library_rva[library] = pos + len(names)
        names += library.encode("ascii") + b"\0"

    table = bytearray()
    lookup_table = bytearray()
    at = lookup
    for library, first, imported in libraries:
        table += struct.pack(
            "<IIIII", at, 0, 0, library_rva[library], first - IMAGE_BASE
        )
        for row in imported:
            lookup_table += struct.pack("<I", name_rva[row])
            slot_words[first + 4 * imported.index(row)] = name_rva[row]
        lookup_table += struct.pack("<I", 0)
        at += 4 * (len(imported) + 1)
    table += bytes(20)
    idata.data += bytes(base - idata.rva - len(idata.data)) + table + lookup_table + names
    idata.virtual_size = len(idata.data)
    first_slot = min(first for _, first, _ in libraries)
    last_slot = max(first + 4 * len(imported) for _, first, imported in libraries)
    return (descriptors, 20 * (len(libraries) + 1)), (
        first_slot - IMAGE_BASE,
        last_slot + 4 - first_slot,
    )


def checksum(image, offset):
    """The PE checksum: the 16-bit one's-complement-style sum of the file
    (checksum field taken as zero) plus the file's length."""
    data = bytearray(image)
    data[offset : offset + 4] = bytes(4)
    if len(data) % 2:
        data += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total & 0xFFFF) + len(image)


def function_table(elf):
    """(RVA, size) of the function table the platform's exception dispatch
    reads (the exception directory), between the layout's __pdata_start and
    __pdata_end; None when the image has none. Its rows hold addresses, which
    the base relocations cover like any other."""
    bounds = {s["name"]: s["value"] for s in elf.symbols if s["name"] in ("__pdata_start", "__pdata_end")}
    if len(bounds) != 2 or bounds["__pdata_end"] <= bounds["__pdata_start"]:
        return None
    return (bounds["__pdata_start"] - IMAGE_BASE, bounds["__pdata_end"] - bounds["__pdata_start"])


def build_image(elf, rows, resources, stack_reserve=DEFAULT_STACK_RESERVE):
    """The PE image's bytes."""
    leftover = referenced_undefined(elf)
    if leftover:
        raise ImageError(f"{elf.path}: undefined symbols remain: {', '.join(leftover)}")
    stubs = sorted(s["name"] for s in elf.symbols if LINKER_STUB.match(s["name"] or ""))
    if stubs:
        raise ImageError(
            f"{elf.path}: the linker made stubs whose addresses carry no relocation: "
            + ", ".join(stubs)
        )
    sections = elf_sections(elf)
    names = [s.name for s in sections]
    if ".text" not in names or ".idata" not in names:
        raise ImageError(f"{elf.path}: the image needs code and imports")
    text = sections[names.index(".text")]
    if not text.rva <= elf.entry - IMAGE_BASE < text.rva + text.virtual_size:
        raise ImageError(f"{elf.path}: the entry point {elf.entry:#x} is not in .text")
    sites = base_relocation_sites(elf)

    idata = sections[names.index(".idata")]
    slot_words = {}
    imports_dir, iat_dir = import_directory(import_slots(elf, rows), idata, slot_words)
    for address, value in slot_words.items():
        struct.pack_into("<I", idata.data, address - IMAGE_BASE - idata.rva, value)

    def next_rva():
        last = sections[-1]
        return align(last.rva + last.virtual_size, SECTION_ALIGNMENT)

    rsrc_rva = next_rva()
    rsrc = resource_section(resources, rsrc_rva)
    sections.append(Section(".rsrc", rsrc_rva, bytearray(rsrc), len(rsrc)))
    reloc = relocation_section(sites)
    sections.append(Section(".reloc", next_rva(), bytearray(reloc), len(reloc)))

    # Headers: DOS header, PE signature, file header, optional header (PE32),
    # section table; then each section's data at a multiple of 512.
    optional_size = 224
    headers_size = align(0x40 + 4 + 20 + optional_size + 40 * len(sections), FILE_ALIGNMENT)
    pointer = headers_size
    placed = []
    for s in sections:
        raw = align(len(s.data), FILE_ALIGNMENT)
        placed.append((s, pointer if raw else 0, raw))
        pointer += raw
    image = bytearray(pointer)

    dos = bytearray(0x40)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 0x40)
    image[0:0x40] = dos
    pos = 0x40
    image[pos : pos + 4] = b"PE\0\0"
    pos += 4
    # Executable image, 32-bit machine, no line numbers or local symbols.
    struct.pack_into(
        "<HHIIIHH", image, pos, IMAGE_FILE_MACHINE_ARM, len(sections), 0, 0, 0,
        optional_size, 0x0002 | 0x0004 | 0x0008 | 0x0100,
    )
    pos += 20
    optional = pos

    def size_of(flag):
        return sum(raw for s, _, raw in placed if s.characteristics & flag)

    directories = [(0, 0)] * 16
    directories[1] = imports_dir
    directories[2] = (rsrc_rva, len(rsrc))
    directories[5] = (sections[-1].rva, len(reloc))
    directories[12] = iat_dir
    pdata = function_table(elf)
    if pdata:
        directories[3] = pdata
    data_sections = [s for s in sections if not s.characteristics & SCN_CODE]
    size_of_image = align(sections[-1].rva + sections[-1].virtual_size, SECTION_ALIGNMENT)
    struct.pack_into(
        "<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII",
        image,
        optional,
        0x10B,  # PE32
        0,
        0,
        size_of(SCN_CODE),
        size_of(SCN_INITIALIZED_DATA),
        sum(s.virtual_size for s in sections if s.characteristics & SCN_UNINITIALIZED_DATA),
        elf.entry - IMAGE_BASE,
        text.rva,
        data_sections[0].rva,
        IMAGE_BASE,
        SECTION_ALIGNMENT,
        FILE_ALIGNMENT,
        *SUBSYSTEM_VERSION,  # operating system version
        0,
        0,  # image version
        *SUBSYSTEM_VERSION,
        0,  # Win32VersionValue
        size_of_image,
        headers_size,
        0,  # checksum, below
        IMAGE_SUBSYSTEM_WINDOWS_CE_GUI,
        0,  # DllCharacteristics
        stack_reserve,
        0x1000,  # stack commit
        0x100000,  # heap reserve
        0x1000,  # heap commit
        0,  # loader flags
        16,
    )
    pos = optional + 96
    for rva, size in directories:
        struct.pack_into("<II", image, pos, rva, size)
        pos += 8
    for s, raw_pointer, raw in placed:
        struct.pack_into(
            "<8sIIIIIIHHI", image, pos, s.name.encode("ascii"), s.virtual_size, s.rva, raw,
            raw_pointer, 0, 0, 0, 0, s.characteristics,
        )
        pos += 40
        image[raw_pointer : raw_pointer + len(s.data)] = s.data
    struct.pack_into("<I", image, optional + 64, checksum(image, optional + 64))
    return bytes(image)


# --- Command line ------------------------------------------------------------------


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    imports = sub.add_parser("imports", help="write the import stubs for a first link")
    imports.add_argument("--table", required=True)
    imports.add_argument("--elf", required=True, help="the first link")
    imports.add_argument("--output", required=True, help="the assembly file to write")
    imports.add_argument("--cxxfilt", default="arm-none-eabi-c++filt")
    image = sub.add_parser("image", help="write the PE image of the second link")
    image.add_argument("--table", required=True)
    image.add_argument("--elf", required=True, help="the second link")
    image.add_argument("--res", required=True, help="the compiled resources (.res)")
    image.add_argument("--output", required=True, help="the PE image to write")
    image.add_argument("--stack-reserve", type=lambda v: int(v, 0), default=DEFAULT_STACK_RESERVE)
    args = parser.parse_args(argv)
    try:
        rows = read_table(args.table)
        elf = Elf(args.elf)
        if args.command == "imports":
            undefined = referenced_undefined(elf)
            called = match_imports(args.table, rows, undefined, demangle(undefined, args.cxxfilt))
            Path(args.output).write_text(stubs_assembly(called, rows), encoding="ascii")
        else:
            data = build_image(elf, rows, read_res(args.res), args.stack_reserve)
            Path(args.output).write_bytes(data)
    except ImageError as e:
        for line in str(e).splitlines():
            print(f"elf2pe: {line}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
