// The rows of memory and processor access: the memory commands, the
// processor and memory variables and the CP and MMU dumpers.
#pragma once

#include "memory/coproc.h"
#include "memory/cpuid.h"
#include "memory/memcmds.h"
#include "memory/translate.h"
#include "script/command.h"
#include "script/dumper.h"
#include "script/variable.h"

namespace memoryRows {

// --- commands
// Each row names its form (virtual or physical) and its unit: the routine
// does not look at the keyword as typed. A virtual address is used as it is
// (a range the translation tables do not map is refused); a physical one is
// reached through physMap.
inline constexpr Command vdump{
    "VDU|MP",
    "TNN",
    u"Expected %hs <vaddr> <size>",
    "<fname>",
    [](CommandCall& c) { memDump(c.text.c_str(), c.numbers[0], c.numbers[1], kShowDataAddress); },
    {"<filename> <vaddr> <size>",
     "Dumps <size> bytes of virtual memory from <vaddr> on, in rows of four words in hexadecimal "
     "and their characters, appended to the file in the program's folder.",
     "VDUMP \"kernel.txt\" 0x80000000 0x1000"}};
// The number is a physical address, so no translation table check applies to it. An address from
// physMap holds only to the end of its 1 MB section or its 64 KB window, so code that walks a
// longer physical range has to map again on the way.
inline constexpr Command pdump{
    "PDU|MP",
    "TNN",
    u"Expected %hs <vaddr> <size>",
    "<fname>",
    [](CommandCall& c) { physDump(c.text.c_str(), c.numbers[0], c.numbers[1]); },
    {"<filename> <paddr> <size>",
     "Dumps <size> bytes of physical memory from <paddr> on, as VDUMP does, appended to the file "
     "in the program's folder; the rows show the physical addresses.",
     "PDUMP \"ram.txt\" 0xA0000000 0x1000"}};
// The null file name is what selects the console; otherwise this is the same call as VDUMP, so a
// change to memDump's row layout shows in both.
inline constexpr Command vd{
    "VD",
    "NN",
    u"Expected %hs <vaddr> <size>",
    "",
    [](CommandCall& c) { memDump(nullptr, c.numbers[0], c.numbers[1], kShowDataAddress); },
    {"<vaddr> <size>", "Dumps <size> bytes of virtual memory from <vaddr> on to the console.",
     "VD 0x80000000 64"}};
// In the example, physMap first looks for an uncached kernel section for megabyte 0x40E. Without
// one it binds a window at base 0x40E00000, offset 0. The 0x20 bytes then make two rows of four
// words.
inline constexpr Command pd{
    "PD",
    "NN",
    u"Expected %hs <vaddr> <size>",
    "",
    [](CommandCall& c) { physDump(nullptr, c.numbers[0], c.numbers[1]); },
    {"<paddr> <size>", "Dumps <size> bytes of physical memory from <paddr> on to the console.",
     "PD 0x40E00000 0x20"}};
// The second number counts units, not bytes: 4800 bytes here, 2400 halfwords in VFH and 1200 words
// in VFW all cover the same 4800 bytes.
inline constexpr Command vfb{
    "VFB",
    "NNN",
    u"Expected <addr> <size> <value>",
    nullptr,
    [](CommandCall& c) { memFill(c.numbers[0], c.numbers[1], c.numbers[2], 1); },
    {"<vaddr> <count> <value>",
     "Stores the low 8 bits of <value> into <count> bytes of virtual memory from <vaddr> on.",
     "VFB P2V(VRAM) 4800 0xFF"}};
inline constexpr Command vfh{
    "VFH",
    "NNN",
    u"Expected <addr> <size> <value>",
    nullptr,
    [](CommandCall& c) { memFill(c.numbers[0], c.numbers[1], c.numbers[2], 2); },
    {"<vaddr> <count> <value>",
     "Stores the low 16 bits of <value> into <count> halfwords of virtual memory from <vaddr> on, "
     "with 16-bit stores.",
     "VFH P2V(VRAM) 2400 0x001F"}};
inline constexpr Command vfw{
    "VFW",
    "NNN",
    u"Expected <addr> <size> <value>",
    nullptr,
    [](CommandCall& c) { memFill(c.numbers[0], c.numbers[1], c.numbers[2], 4); },
    {"<vaddr> <count> <value>",
     "Stores <value> into <count> words of virtual memory from <vaddr> on, with 32-bit stores.",
     "VFW P2V(VRAM) 1200 0"}};
// physMap yields only uncached mappings, so these stores bypass the data cache, while VFB uses
// whatever caching its virtual address has.
inline constexpr Command pfb{
    "PFB",
    "NNN",
    u"Expected <addr> <size> <value>",
    nullptr,
    [](CommandCall& c) { physFill(c.numbers[0], c.numbers[1], c.numbers[2], 1); },
    {"<paddr> <count> <value>",
     "Stores the low 8 bits of <value> into <count> bytes of physical memory from <paddr> on.",
     "PFB VRAM 4800 0xFF"}};
inline constexpr Command pfh{
    "PFH",
    "NNN",
    u"Expected <addr> <size> <value>",
    nullptr,
    [](CommandCall& c) { physFill(c.numbers[0], c.numbers[1], c.numbers[2], 2); },
    {"<paddr> <count> <value>",
     "Stores the low 16 bits of <value> into <count> halfwords of physical memory from <paddr> "
     "on, with 16-bit stores.",
     "PFH VRAM 2400 0xF800"}};
inline constexpr Command pfw{
    "PFW",
    "NNN",
    u"Expected <addr> <size> <value>",
    nullptr,
    [](CommandCall& c) { physFill(c.numbers[0], c.numbers[1], c.numbers[2], 4); },
    {"<paddr> <count> <value>",
     "Stores <value> into <count> words of physical memory from <paddr> on, with 32-bit stores.",
     "PFW VRAM 1200 0"}};
// Unlike PDUMP, which appends text, this replaces the file. The routine's bool result is dropped
// here, so the row itself does not tell a failed write from a good one.
inline constexpr Command pwf{
    "PWF",
    "TNN",
    u"Expected <filename> <address> <size>",
    nullptr,
    [](CommandCall& c) { physWriteFile(c.text.c_str(), c.numbers[0], c.numbers[1]); },
    {"<filename> <paddr> <size>",
     "Writes <size> bytes of physical memory from <paddr> on into the file, as raw bytes, "
     "replacing it. The name is used as typed: it is not put into the program's folder.",
     "PWF \"flash.bin\" 0x00000000 0x40000"}};
inline constexpr Command vwf{
    "VWF",
    "TNN",
    u"Expected <filename> <address> <size>",
    nullptr,
    [](CommandCall& c) { memWriteFile(c.text.c_str(), c.numbers[0], c.numbers[1]); },
    {"<filename> <vaddr> <size>",
     "Writes <size> bytes of virtual memory from <vaddr> on into the file, as raw bytes, "
     "replacing it. The name is used as typed: it is not put into the program's folder.",
     "VWF \"ram.bin\" 0x80000000 0x100000"}};

// --- variables
inline constexpr varEntry cpu{"CPU", "Autodetected CPU family", RoFuncStorage{varCpu, 0}};
// The address translation also calls varMmu for its table base, with null arguments, so the
// function must not read args. The base is physical, which is why the descriptors are read through
// physReadWord.
inline constexpr varEntry mmu{"MMU",
                              "Memory Management Unit level 1 descriptor table physical addr",
                              RoFuncStorage{varMmu, 0}};
// The translation shifts this value left by 25 to relocate addresses below 32 MB, so it has to
// stay a plain slot number: with 3, address 0x00010000 becomes 0x06010000.
inline constexpr varEntry pid{"PID", "Current Process Identifier register value",
                              RoFuncStorage{varPid, 0}};
inline constexpr varEntry psr{"PSR", "Program Status Register", RoFuncStorage{varPsr, 0}};
// The 1 is the argument count; varV2p reads args[0] unchecked. An unmapped address gives
// 0xFFFFFFFF. If entry 0x800 is a section at 0xA0000000, 0x80012345 gives 0xA0012345.
inline constexpr varEntry v2p{"V2P", "Virtual To Physical address translation",
                              RoFuncStorage{varV2p, 1}};
// Not a strict inverse of V2P: it returns an uncached kernel section address or opens a window,
// and 0 when neither works. With eight windows in use, a new one evicts the least recently used,
// and an address handed out from that window stops being valid.
inline constexpr varEntry p2v{"P2V", "Physical To Virtual address translation",
                              RoFuncStorage{varP2v, 1}};
inline constexpr varEntry cp{"CP", "Coprocessor Registers access", RwFuncStorage{varCp, 2}};
// One function serves both directions: its write flag tells a store from a read, and value carries
// what is stored.
inline constexpr varEntry vmb{"VMB", "Virtual Memory Byte access", RwFuncStorage{varVmb, 1}};
inline constexpr varEntry vmh{"VMH", "Virtual Memory Halfword access", RwFuncStorage{varVmh, 1}};
inline constexpr varEntry vmw{"VMW", "Virtual Memory Word access", RwFuncStorage{varVmw, 1}};
// physMap's window path clears the low two address bits while its section path keeps them, so the
// byte position cannot be taken from the returned address alone.
inline constexpr varEntry pmb{"PMB", "Physical Memory Byte access", RwFuncStorage{varPmb, 1}};
inline constexpr varEntry pmh{"PMH", "Physical Memory Halfword access", RwFuncStorage{varPmh, 1}};
inline constexpr varEntry pmw{"PMW", "Physical Memory Word access", RwFuncStorage{varPmw, 1}};

// --- dumpers
inline constexpr dumperEntry cpDumper{"CP",
                                      "Value of 16 coprocessor registers (arg = coproc number)",
                                      1,
                                      dumpCp,
                                      {"<coproc>", "DUMP CP(15)"}};
// Takes no argument, and dumpMmu ignores args. Level-2 entry 5 under level-1 entry 0x800 prints as
// 0x80005000 from a coarse table and as 0x80001400 from a fine one. A large page fills 16 coarse
// entries and so prints 16 lines, while a run of unmapped entries prints only its first.
inline constexpr dumperEntry mmuDumper{
    "MMU", "Virtual memory map (4Gb address space).", 0, dumpMmu, {"", "DUMP MMU \"mmu.txt\""}};

} // namespace memoryRows
