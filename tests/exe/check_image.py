#!/usr/bin/env python3
"""Checks a Windows CE executable made by tools/elf2pe.py without a device.

The image is read with pefile, the ELF image it was made of with
arm-none-eabi-readelf: readers independent of the tool's own. Checked:
  - the headers: PE32, ARM, Windows CE GUI subsystem 4.20, base 0x00010000,
    4 KB sections, 512-byte file alignment, entry point in the code, checksum;
  - every section inside the file and inside the image, none overlapping;
  - the ELF's loaded bytes are the image's bytes at the same addresses;
  - the imports are the rows of the table, each by name, and each import's
    slot is the one that the stubs of that very function jump through;
  - the resources are those of the .res, byte for byte, among them dialogs 20
    and 10 and RCDATA 1001, which is the text of its source file;
  - the base relocations are exactly the ELF's absolute addresses, and each
    one points into the image.
Prints one line per problem and exits 1 when there is any.
"""

import argparse
import re
import struct
import subprocess
import sys
from pathlib import Path

import pefile

IMAGE_BASE = 0x00010000
RT_DIALOG = 5
RT_RCDATA = 10
REQUIRED_RESOURCES = [(RT_DIALOG, 20), (RT_DIALOG, 10), (RT_RCDATA, 1001)]
RCDATA_FROM_SOURCE = (RT_RCDATA, 1001)
ABSOLUTE = {"R_ARM_ABS32", "R_ARM_TARGET1", "R_ARM_ABS32_NOI"}
NOT_ADDRESSES = {
    "R_ARM_NONE", "R_ARM_V4BX", "R_ARM_PC24", "R_ARM_REL32", "R_ARM_REL32_NOI", "R_ARM_CALL",
    "R_ARM_JUMP24", "R_ARM_PLT32", "R_ARM_THM_CALL", "R_ARM_THM_JUMP24", "R_ARM_THM_JUMP11",
    "R_ARM_THM_JUMP8", "R_ARM_PREL31", "R_ARM_TARGET2", "R_ARM_TLS_LE32",
}
STUB = (0xE59FC000, 0xE59CF000)  # ldr ip, [pc]; ldr pc, [ip]


def readelf(elf, option):
    return subprocess.run(
        ["arm-none-eabi-readelf", "-W", option, str(elf)], capture_output=True, text=True,
        check=True,
    ).stdout


class ElfImage:
    """The ELF image, as readelf shows it."""

    SECTION = re.compile(
        r"^\s*\[\s*(\d+)\]\s+(\S+)\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]+)\s+([0-9a-f]+)\s+"
        r"[0-9a-f]{2}\s+([A-Za-z]*)\s+(\d+)\s+(\d+)\s+(\d+)$"
    )
    SYMBOL = re.compile(
        r"^\s*(\d+):\s+([0-9a-f]{8})\s+(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*(\S*)$"
    )
    RELOC = re.compile(r"^([0-9a-f]{8})\s+([0-9a-f]{8})\s+(R_ARM_\w+)")

    def __init__(self, path):
        self.bytes = Path(path).read_bytes()
        header = readelf(path, "-h")
        self.entry = int(re.search(r"Entry point address:\s+(0x[0-9a-f]+)", header).group(1), 16)
        self.sections = []
        for line in readelf(path, "-S").splitlines():
            m = self.SECTION.match(line)
            if m:
                index, name, kind, addr, off, size, flags, _, info, _ = m.groups()
                self.sections.append(
                    {
                        "index": int(index), "name": name, "type": kind, "addr": int(addr, 16),
                        "offset": int(off, 16), "size": int(size, 16), "flags": flags,
                        "info": int(info),
                    }
                )
        self.symbols = {}
        for line in readelf(path, "-s").splitlines():
            m = self.SYMBOL.match(line)
            if m:
                num, value, size, kind, bind, _, ndx, name = m.groups()
                self.symbols[int(num)] = {
                    "value": int(value, 16), "size": int(size), "type": kind, "bind": bind,
                    "ndx": ndx, "name": name,
                }
        self.relocations = []
        applies_to = None
        for line in readelf(path, "-r").splitlines():
            m = re.match(r"^Relocation section '(\S+)'", line)
            if m:
                rel = next(s for s in self.sections if s["name"] == m.group(1))
                applies_to = next(s for s in self.sections if s["index"] == rel["info"])
                continue
            m = self.RELOC.match(line)
            if m and applies_to is not None:
                self.relocations.append(
                    {
                        "offset": int(m.group(1), 16),
                        "symbol": self.symbols[int(m.group(2), 16) >> 8],
                        "type": m.group(3),
                        "section": applies_to,
                    }
                )

    def loaded(self):
        return [
            s for s in self.sections
            if "A" in s["flags"] and s["size"] and not (s["type"] == "NOBITS" and "T" in s["flags"])
        ]

    def content(self, section):
        return self.bytes[section["offset"] : section["offset"] + section["size"]]

    def word(self, address):
        for s in self.sections:
            if s["type"] != "NOBITS" and "A" in s["flags"]:
                if s["addr"] <= address and address + 4 <= s["addr"] + s["size"]:
                    at = s["offset"] + address - s["addr"]
                    return struct.unpack_from("<I", self.bytes, at)[0]
        return None


def read_table(path):
    rows = set()
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        fields = line.split("#", 1)[0].split()
        if fields:
            rows.add((fields[0], fields[1]))
    return rows


def read_res(path):
    """{(type, name, language): data} of a .res file."""
    buf = Path(path).read_bytes()

    def ident(pos):
        if buf[pos : pos + 2] == b"\xff\xff":
            return struct.unpack_from("<H", buf, pos + 2)[0], pos + 4
        end = pos
        while buf[end : end + 2] != b"\0\0":
            end += 2
        return buf[pos:end].decode("utf-16-le"), end + 2

    found, pos = {}, 0
    while pos < len(buf):
        size, header = struct.unpack_from("<II", buf, pos)
        rtype, p = ident(pos + 8)
        name, p = ident(p)
        p = (p + 3) & ~3
        language = struct.unpack_from("<H", buf, p + 6)[0]
        if rtype != 0:
            found[(rtype, name, language)] = buf[pos + header : pos + header + size]
        pos = (pos + header + size + 3) & ~3
    return found


def demangled_function(symbol):
    text = subprocess.run(
        ["arm-none-eabi-c++filt", symbol], capture_output=True, text=True, check=True
    ).stdout.strip()
    m = re.fullmatch(r"(?:\w+::)*(\w+)(?:\(.*\))?", text)
    return m.group(1) if m else text


def check(image_path, elf_path, table_path, res_path, rcdata_source):
    problems = []
    pe = pefile.PE(str(image_path))
    elf = ElfImage(elf_path)
    size = len(Path(image_path).read_bytes())
    fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER

    # --- Headers
    expected = [
        ("machine", fh.Machine, 0x01C0),
        ("optional header magic", oh.Magic, 0x10B),
        ("subsystem", oh.Subsystem, 9),
        ("subsystem version", (oh.MajorSubsystemVersion, oh.MinorSubsystemVersion), (4, 20)),
        ("image base", oh.ImageBase, IMAGE_BASE),
        ("section alignment", oh.SectionAlignment, 0x1000),
        ("file alignment", oh.FileAlignment, 0x200),
        ("data directories", oh.NumberOfRvaAndSizes, 16),
        ("checksum", oh.CheckSum, pe.generate_checksum()),
        ("entry point", oh.AddressOfEntryPoint + IMAGE_BASE, elf.entry),
    ]
    for what, got, want in expected:
        if got != want:
            problems.append(f"header: {what} is {got!r}, not {want!r}")
    if not fh.Characteristics & 0x0002 or not fh.Characteristics & 0x0100:
        problems.append("header: not marked an executable image for a 32-bit machine")
    if fh.Characteristics & 0x0001:
        problems.append("header: marked as having no relocations")
    if fh.Characteristics & 0x2000:
        problems.append("header: marked as a DLL")

    # --- Sections
    sections = sorted(pe.sections, key=lambda s: s.VirtualAddress)
    if sections and sections[0].VirtualAddress != 0x1000:
        problems.append(f"sections: the first starts at RVA {sections[0].VirtualAddress:#x}")
    end = 0
    for s in sections:
        name = s.Name.rstrip(b"\0").decode("ascii", "replace")
        va, vs = s.VirtualAddress, s.Misc_VirtualSize
        if va % 0x1000:
            problems.append(f"section {name}: RVA {va:#x} is not on a page")
        if va < end:
            problems.append(f"section {name}: overlaps the section before")
        end = va + vs
        if end > oh.SizeOfImage:
            problems.append(f"section {name}: ends past the image ({end:#x} > {oh.SizeOfImage:#x})")
        if s.PointerToRawData % 0x200 or s.SizeOfRawData % 0x200:
            problems.append(f"section {name}: file data not on 512-byte boundaries")
        if s.SizeOfRawData and s.PointerToRawData + s.SizeOfRawData > size:
            problems.append(f"section {name}: file data ends past the file")
        if s.SizeOfRawData and s.PointerToRawData < oh.SizeOfHeaders:
            problems.append(f"section {name}: file data inside the headers")
    if oh.SizeOfImage != (end + 0xFFF) & ~0xFFF:
        problems.append(f"header: image size {oh.SizeOfImage:#x}, sections end at {end:#x}")
    entry = pe.get_section_by_rva(oh.AddressOfEntryPoint)
    if entry is None or not entry.Characteristics & 0x20000000:
        problems.append("header: the entry point is not in executable code")
    for index, (rva, length) in enumerate(
        (d.VirtualAddress, d.Size) for d in oh.DATA_DIRECTORY
    ):
        if length and (
            pe.get_section_by_rva(rva) is None or pe.get_section_by_rva(rva + length - 1)
            is not pe.get_section_by_rva(rva)
        ):
            problems.append(f"data directory {index}: not inside one section")

    # --- Imports
    rows = read_table(table_path)
    imported, slots = set(), {}
    for library in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = library.dll.decode("ascii")
        for imp in library.imports:
            if imp.import_by_ordinal or imp.name is None:
                problems.append(f"import: {dll} ordinal {imp.ordinal} is not bound by name")
                continue
            name = imp.name.decode("ascii")
            if imp.hint != 0:
                problems.append(f"import: {dll} {name} has hint {imp.hint}, not 0")
            imported.add((dll, name))
            slots[imp.address] = (dll, name)
            word = pe.get_dword_at_rva(imp.address - IMAGE_BASE)
            if word != imp.hint_name_table_rva:
                problems.append(f"import: the slot of {dll} {name} does not name it")
    for dll, name in sorted(imported - rows):
        problems.append(f"import: {dll} {name} has no row in the table")
    for dll, name in sorted(rows - imported):
        problems.append(f"import: the row {dll} {name} is not imported")
    reached = set()
    text = next((s for s in elf.sections if s["name"] == ".text"), None)
    for sym in elf.symbols.values():
        if text is None or sym["type"] != "FUNC" or sym["ndx"] != str(text["index"]):
            continue
        words = [elf.word(sym["value"] + 4 * i) for i in range(3)]
        if tuple(words[:2]) != STUB:
            continue
        slot = slots.get(words[2])
        if slot is None:
            problems.append(f"stub {sym['name']}: jumps through {words[2]:#x}, no import's slot")
            continue
        reached.add(slot)
        if demangled_function(sym["name"]) != slot[1]:
            problems.append(f"stub {sym['name']}: jumps through the slot of {slot[1]}")
    for dll, name in sorted(set(slots.values()) - reached):
        problems.append(f"import: no stub jumps through the slot of {dll} {name}")

    # --- The ELF's bytes in the image
    iat = oh.DATA_DIRECTORY[12]
    iat_range = range(iat.VirtualAddress, iat.VirtualAddress + iat.Size)
    for s in elf.loaded():
        rva = s["addr"] - IMAGE_BASE
        home = pe.get_section_by_rva(rva)
        if home is None or rva + s["size"] > home.VirtualAddress + home.Misc_VirtualSize:
            problems.append(f"ELF section {s['name']}: not inside a section of the image")
            continue
        if s["type"] == "NOBITS":
            raw = home.get_data(rva, s["size"])[: max(0, home.SizeOfRawData - (rva - home.VirtualAddress))]
            if raw.strip(b"\0"):
                problems.append(f"ELF section {s['name']}: not zero in the image")
            continue
        want = bytearray(elf.content(s))
        got = bytearray(pe.get_data(rva, s["size"]))
        for at in range(0, len(want), 4):
            if rva + at in iat_range:
                want[at : at + 4] = got[at : at + 4]
        if got != want:
            first = next(i for i in range(len(want)) if i >= len(got) or got[i] != want[i])
            problems.append(
                f"ELF section {s['name']}: the image differs at {s['addr'] + first:#x}"
            )

    # --- Resources
    res = read_res(res_path)
    found = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for t in root.entries if root else []:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                key = (
                    t.id if t.name is None else str(t.name),
                    n.id if n.name is None else str(n.name),
                    lang.id,
                )
                entry = lang.data.struct
                found[key] = pe.get_data(entry.OffsetToData, entry.Size)
    for key in sorted(set(res) - set(found), key=str):
        problems.append(f"resource {key[0]}/{key[1]} language {key[2]}: missing")
    for key in sorted(set(found) - set(res), key=str):
        problems.append(f"resource {key[0]}/{key[1]} language {key[2]}: not in the .res")
    for key in sorted(set(res) & set(found), key=str):
        if res[key] != found[key]:
            problems.append(f"resource {key[0]}/{key[1]} language {key[2]}: data differ")
    for rtype, name in REQUIRED_RESOURCES:
        if not any(k[:2] == (rtype, name) for k in found):
            problems.append(f"resource {rtype}/{name}: the image has none")
    source = Path(rcdata_source).read_bytes()
    for key, data in found.items():
        if key[:2] == RCDATA_FROM_SOURCE and data != source:
            problems.append(f"resource {key[0]}/{key[1]}: not the text of {rcdata_source}")

    # --- Exception directory: the ELF's function table (between __pdata_start
    # and __pdata_end), each row naming a function in executable code.
    bounds = {
        s["name"]: s["value"]
        for s in elf.symbols.values()
        if s["name"] in ("__pdata_start", "__pdata_end")
    }
    exception = oh.DATA_DIRECTORY[3]
    if len(bounds) == 2 and bounds["__pdata_end"] > bounds["__pdata_start"]:
        want = (bounds["__pdata_start"] - IMAGE_BASE, bounds["__pdata_end"] - bounds["__pdata_start"])
        if (exception.VirtualAddress, exception.Size) != want:
            problems.append(
                f"exception directory: {exception.VirtualAddress:#x}+{exception.Size:#x}, "
                f"the ELF's function table is {want[0]:#x}+{want[1]:#x}"
            )
        else:
            for at in range(want[0], want[0] + want[1], 8):
                start = pe.get_dword_at_rva(at) or 0
                code = pe.get_section_by_rva(start - IMAGE_BASE) if start >= IMAGE_BASE else None
                if code is None or not code.Characteristics & 0x20000000:
                    problems.append(f"exception directory: the row at {at + IMAGE_BASE:#x} names no code")
    elif exception.Size:
        problems.append("exception directory: the ELF has no function table")

    # --- Base relocations
    sites, kinds = set(), set()
    for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
        for e in block.entries:
            if e.type == 3:
                sites.add(e.rva)
            elif e.type != 0:
                kinds.add(e.type)
    for kind in sorted(kinds):
        problems.append(f"relocations: type {kind} is not HIGHLOW")
    wanted = set()
    for r in elf.relocations:
        if "A" not in r["section"]["flags"]:
            continue
        if r["type"] in NOT_ADDRESSES:
            continue
        if r["type"] not in ABSOLUTE:
            problems.append(f"relocations: {r['type']} at {r['offset']:#x} is not understood")
            continue
        sym = r["symbol"]
        if sym["ndx"] == "ABS" or (sym["ndx"] == "UND" and sym["bind"] == "WEAK"):
            continue
        wanted.add(r["offset"] - IMAGE_BASE)
    for rva in sorted(wanted - sites):
        problems.append(f"relocations: the address at {rva + IMAGE_BASE:#x} has none")
    for rva in sorted(sites - wanted):
        problems.append(f"relocations: {rva + IMAGE_BASE:#x} holds no address of the ELF")
    for rva in sorted(sites):
        value = pe.get_dword_at_rva(rva)
        if value is None or not IMAGE_BASE <= value <= IMAGE_BASE + oh.SizeOfImage:
            problems.append(f"relocations: the word at {rva + IMAGE_BASE:#x} points outside")
    return problems


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--image", required=True)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--res", required=True)
    parser.add_argument("--rcdata-source", required=True)
    args = parser.parse_args(argv)
    problems = check(args.image, args.elf, args.table, args.res, args.rcdata_source)
    for line in problems:
        print(f"{args.image}: {line}")
    if not problems:
        print(f"{args.image}: correct")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
