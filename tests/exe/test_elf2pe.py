"""Tests of tools/elf2pe.py and of tests/exe/check_image.py, on the images
that scripts/build-exe makes (BRELK_EXE_BUILD names its folder)."""

import contextlib
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import pefile

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tools"))
import check_image  # noqa: E402
import elf2pe  # noqa: E402

BUILD = Path(os.environ.get("BRELK_EXE_BUILD", ROOT / "build-exe"))
RES = BUILD / "brelk.res"
RCDATA_SOURCE = ROOT / "memory" / "lowlevel.S"
FIXTURE_TABLE = HERE / "fixture" / "imports.tsv"
PROGRAM_TABLE = ROOT / "platform" / "wince" / "imports.tsv"
TOOLCHAIN_FLAGS = [
    "-specs=picolibcpp.specs", "-mcpu=xscale", "-marm", "-mfloat-abi=soft", "-nostartfiles",
    "-T", str(ROOT / "cmake" / "wince-arm.ld"), "-Wl,--emit-relocs", "-Wl,--target1-abs",
    "-Wl,--target2=rel", "-Wl,--orphan-handling=error", "-Wl,--fatal-warnings",
]


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="elf2pe-test-"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write_table(self, text):
        path = self.dir / "imports.tsv"
        path.write_text(text, encoding="utf-8")
        return path

    def run_tool(self, *argv):
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            status = elf2pe.main([str(a) for a in argv])
        return status, err.getvalue().splitlines()


def table_without(path, name):
    return "".join(
        line for line in Path(path).read_text().splitlines(True)
        if line.split("#", 1)[0].split()[1:] != [name]
    )


class ImportStubsTest(Scratch):
    """The first step: the program's calls against the table."""

    PROBE = BUILD / "fixture.probe.elf"

    def test_the_build_stubs_are_those_of_the_table(self):
        out = self.dir / "stubs.S"
        status, err = self.run_tool("imports", "--table", FIXTURE_TABLE, "--elf", self.PROBE,
                                    "--output", out)
        self.assertEqual((status, err), (0, []))
        self.assertEqual(out.read_text(), (BUILD / "fixture_imports.S").read_text())

    def test_a_table_that_does_not_match_the_calls_is_refused(self):
        fixture = FIXTURE_TABLE.read_text()
        cases = [
            (
                "row of a called function removed",
                table_without(FIXTURE_TABLE, "socket"),
                ["elf2pe: ws::socket(int, int, int) (_ZN2ws6socketEiii) is called but neither "
                 "defined by the program nor a row of {table}"],
            ),
            (
                "row of a function not called",
                fixture + "coredll.dll\tSleep\n",
                ["elf2pe: {table}:17: coredll.dll Sleep is not called by the program"],
            ),
            (
                "a function twice",
                fixture + "ws2.dll\tMessageBoxW\n",
                ["elf2pe: {table}:17: MessageBoxW has a row already, line 2"],
            ),
            (
                "a row without a library",
                fixture + "Sleep\n",
                ["elf2pe: {table}:17: a row is a library and a function: 'Sleep'"],
            ),
            (
                "a library without .dll",
                fixture + "coredll\tSleep\n",
                ["elf2pe: {table}:17: 'coredll' is no library name (lower case, .dll)"],
            ),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                table = self.write_table(text)
                status, err = self.run_tool("imports", "--table", table, "--elf", self.PROBE,
                                            "--output", self.dir / "stubs.S")
                self.assertEqual(status, 1)
                self.assertEqual(err, [line.format(table=table) for line in expected])

    def test_the_fixture_table_is_made_of_rows_of_the_program_table(self):
        program = {(r.library, r.name) for r in elf2pe.read_table(PROGRAM_TABLE)}
        for row in elf2pe.read_table(FIXTURE_TABLE):
            self.assertIn((row.library, row.name), program)


class RelocationsTest(unittest.TestCase):
    """relocations.S marks each word reloc_yes_* (an address of the image)
    or reloc_no_* (anything else)."""

    def test_exactly_the_addresses_have_base_relocations(self):
        pe = pefile.PE(str(BUILD / "relocations.exe"))
        sites = {
            e.rva + elf2pe.IMAGE_BASE
            for block in pe.DIRECTORY_ENTRY_BASERELOC
            for e in block.entries
            if e.type == elf2pe.IMAGE_REL_BASED_HIGHLOW
        }
        elf = elf2pe.Elf(BUILD / "relocations.elf")
        marked = {s["name"]: s["value"] for s in elf.symbols if s["name"].startswith("reloc_")}
        self.assertEqual(len(marked), 16)
        relocated = sorted(name for name, address in marked.items() if address in sites)
        self.assertEqual(relocated, sorted(n for n in marked if n.startswith("reloc_yes_")))

    def test_references_the_image_cannot_carry_are_refused(self):
        cases = [
            (
                "an address at an unaligned place",
                "    .section .rodata.x,\"a\",%progbits\n    .byte 1\nsite:\n    .4byte _start\n",
                "{site:#x} in .rdata (R_ARM_ABS32 _start): an address at an unaligned place",
            ),
            (
                "an absolute address in two instructions (ARMv7)",
                "    .arch armv7-a\n    .section .text.x,\"ax\",%progbits\nsite:\n"
                "    movw r0, #:lower16:_start\n    movt r0, #:upper16:_start\n",
                "{site:#x} in .text (R_ARM_MOVW_ABS_NC _start): a relocation the image cannot "
                "carry\n{next:#x} in .text (R_ARM_MOVT_ABS _start): a relocation the image cannot "
                "carry",
            ),
        ]
        for what, data, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                source = Path(tmp) / "refused.S"
                source.write_text(
                    "    .arm\n    .section .text._start,\"ax\",%progbits\n    .global _start\n"
                    "_start:\n    ldr r0, 1f\n    bx lr\n1:  .word site\n" + data
                )
                elf_path = Path(tmp) / "refused.elf"
                subprocess.run(
                    ["arm-none-eabi-gcc", *TOOLCHAIN_FLAGS, "-o", str(elf_path), str(source)],
                    check=True,
                )
                elf = elf2pe.Elf(elf_path)
                site = next(s["value"] for s in elf.symbols if s["name"] == "site")
                with self.assertRaises(elf2pe.ImageError) as caught:
                    elf2pe.base_relocation_sites(elf)
                self.assertEqual(str(caught.exception), expected.format(site=site, next=site + 4))


class ResourcesTest(unittest.TestCase):
    def test_the_res_file_is_read_record_by_record(self):
        got = [(r.type, r.name, r.language, len(r.data)) for r in elf2pe.read_res(RES)]
        source = len(RCDATA_SOURCE.read_bytes())
        self.assertEqual(
            [(t, n, lang) for t, n, lang, _ in got], [(5, 10, 1033), (5, 20, 1033), (10, 1001, 1033)]
        )
        self.assertEqual(got[2][3], source)

    def test_the_directory_holds_named_and_numbered_entries_in_every_language(self):
        resources = [
            elf2pe.Resource(5, 20, 1033, b"dialog twenty"),
            elf2pe.Resource(5, 20, 1031, b"Dialog zwanzig"),
            elf2pe.Resource(5, "SETUP", 1033, b"named dialog"),
            elf2pe.Resource("SCRIPT", 1, 0, b"a named type"),
            elf2pe.Resource(10, 1001, 1033, b"x" * 4097),
        ]
        image = elf2pe.build_image(
            elf2pe.Elf(BUILD / "fixture.elf"), elf2pe.read_table(FIXTURE_TABLE), resources
        )
        pe = pefile.PE(data=image)
        found = []
        for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for n in t.directory.entries:
                for lang in n.directory.entries:
                    found.append(
                        (
                            t.id if t.name is None else str(t.name),
                            n.id if n.name is None else str(n.name),
                            lang.id,
                            pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size),
                        )
                    )
        self.assertEqual(
            found,
            [
                ("SCRIPT", 1, 0, b"a named type"),
                (5, "SETUP", 1033, b"named dialog"),
                (5, 20, 1031, b"Dialog zwanzig"),
                (5, 20, 1033, b"dialog twenty"),
                (10, 1001, 1033, b"x" * 4097),
            ],
        )


class CheckTest(Scratch):
    """The image check accepts the fixture's image, and rejects each fault."""

    IMAGE = BUILD / "fixture.exe"
    ELF = BUILD / "fixture.elf"

    def check(self, image=None, table=FIXTURE_TABLE):
        return sorted(
            check_image.check(image or self.IMAGE, self.ELF, table, RES, RCDATA_SOURCE)
        )

    def mutated(self, changes):
        """A copy of the fixture's image with changes [(file offset, struct
        format, value)] made, its checksum made right again."""
        data = bytearray(self.IMAGE.read_bytes())
        for offset, fmt, value in changes:
            if isinstance(value, bytes):
                data[offset : offset + len(value)] = value
            else:
                struct.pack_into(fmt, data, offset, value)
        pe = pefile.PE(data=bytes(data))
        struct.pack_into("<I", data, pe.OPTIONAL_HEADER.get_field_absolute_offset("CheckSum"),
                         pe.generate_checksum())
        path = self.dir / "mutated.exe"
        path.write_bytes(bytes(data))
        return path

    def test_the_fixture_image_is_correct(self):
        self.assertEqual(self.check(), [])

    def test_table_faults_are_found(self):
        fixture = FIXTURE_TABLE.read_text()
        cases = [
            ("a row removed", table_without(FIXTURE_TABLE, "CloseHandle"),
             ["import: coredll.dll CloseHandle has no row in the table"]),
            ("a row added", fixture + "coredll.dll\tSleep\n",
             ["import: the row coredll.dll Sleep is not imported"]),
            ("a row in another library", fixture.replace("ws2.dll\tsocket", "coredll.dll\tsocket"),
             ["import: the row coredll.dll socket is not imported",
              "import: ws2.dll socket has no row in the table"]),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.check(table=self.write_table(text)), sorted(expected))

    def test_image_faults_are_found(self):
        pe = pefile.PE(str(self.IMAGE))
        base = elf2pe.IMAGE_BASE
        imports = {i.name.decode(): i for lib in pe.DIRECTORY_ENTRY_IMPORT for i in lib.imports}
        relocs = [e for b in pe.DIRECTORY_ENTRY_BASERELOC for e in b.entries if e.type == 3]
        message, thread = imports["MessageBoxW"], imports["CreateThread"]
        rcdata = next(
            lang.data.struct
            for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if t.id == 10
            for n in t.directory.entries if n.id == 1001
            for lang in n.directory.entries
        )
        entry = pe.OPTIONAL_HEADER.AddressOfEntryPoint

        def optional(name, fmt, value):
            return [(pe.OPTIONAL_HEADER.get_field_absolute_offset(name), fmt, value)]

        def file_header(name, value):
            return [(pe.FILE_HEADER.get_field_absolute_offset(name), "<H", value)]

        def thunks(imp, value):
            return [(imp.struct_table.get_file_offset(), "<I", value),
                    (pe.get_offset_from_rva(imp.address - base), "<I", value)]

        dropped = relocs[7]
        cases = [
            ("subsystem", optional("Subsystem", "<H", 2), ["header: subsystem is 2, not 9"]),
            ("machine", file_header("Machine", 0x1C2), ["header: machine is 450, not 448"]),
            ("subsystem version", optional("MinorSubsystemVersion", "<H", 0),
             ["header: subsystem version is (4, 0), not (4, 20)"]),
            ("file alignment", optional("FileAlignment", "<I", 0x1000),
             ["header: file alignment is 4096, not 512"]),
            ("entry point", optional("AddressOfEntryPoint", "<I", entry + 4),
             [f"header: entry point is {entry + 4 + base}, not {entry + base}"]),
            ("marked a DLL", file_header("Characteristics", pe.FILE_HEADER.Characteristics | 0x2000),
             ["header: marked as a DLL"]),
            ("code changed", [(pe.get_offset_from_rva(entry), "<I", 0)],
             [f"ELF section .text: the image differs at {entry + base:#x}"]),
            ("an import by ordinal", thunks(thread, 0x80000005),
             ["import: coredll.dll ordinal 5 is not bound by name",
              "import: the row coredll.dll CreateThread is not imported",
              f"stub _Z12CreateThreadPvmPFmS_ES_mPm: jumps through {thread.address:#x}, "
              "no import's slot"]),
            ("two imports' names swapped",
             thunks(message, thread.hint_name_table_rva) + thunks(thread, message.hint_name_table_rva),
             ["stub _Z11MessageBoxWP6HWND__PKDsS2_m: jumps through the slot of CreateThread",
              "stub _Z12CreateThreadPvmPFmS_ES_mPm: jumps through the slot of MessageBoxW"]),
            ("a base relocation dropped",
             [(dropped.struct.get_file_offset(), "<H", dropped.struct.Data & 0x0FFF)],
             [f"relocations: the address at {dropped.rva + base:#x} has none"]),
            ("a base relocation moved",
             [(dropped.struct.get_file_offset(), "<H", dropped.struct.Data + 2)],
             [f"relocations: the address at {dropped.rva + base:#x} has none",
              f"relocations: {dropped.rva + 2 + base:#x} holds no address of the ELF",
              f"relocations: the word at {dropped.rva + 2 + base:#x} points outside"]),
            ("RCDATA changed", [(pe.get_offset_from_rva(rcdata.OffsetToData), None, b"#")],
             ["resource 10/1001 language 1033: data differ",
              f"resource 10/1001: not the text of {RCDATA_SOURCE}"]),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.check(self.mutated(changes)), sorted(expected))

    def test_an_image_without_a_resource_is_rejected(self):
        resources = [r for r in elf2pe.read_res(RES) if (r.type, r.name) != (5, 10)]
        path = self.dir / "no-dialog.exe"
        path.write_bytes(
            elf2pe.build_image(elf2pe.Elf(self.ELF), elf2pe.read_table(FIXTURE_TABLE), resources)
        )
        self.assertEqual(
            self.check(path),
            ["resource 5/10 language 1033: missing", "resource 5/10: the image has none"],
        )


if __name__ == "__main__":
    unittest.main()
