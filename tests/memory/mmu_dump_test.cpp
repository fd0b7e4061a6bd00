// The MMU dumper: the legend and header, one line per mapping, one UNMAPPED
// line per run at either level, checked against the handheld's own table and
// against level-2 tables built by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "tests/memory/machine_fixture.h"

namespace memtest {
namespace {

// Runs the DUMP MMU command on the simulated machine and checks the text file it leaves against
// descriptors read straight from the bus. The first two tests take the machine's own level-1 table
// as the source of truth and derive the expected lines from it. The last one first links two
// level-2 tables of its own into free level-1 entries, so every descriptor must be written before
// the dump is taken. Expected lines are compared as whole strings, blanks included.
class MmuDump : public MachineTest {
  protected:
    // Descriptors are four bytes, and entry i describes the megabyte starting at i << 20.
    uint32_t l1(uint32_t i) { return machine().bus().read32(machine().mmu().tableBase() + 4 * i); }
    // The command must print nothing itself, as all its output goes to the file. A mismatch there
    // is recorded but does not stop the reading.
    Lines dumpLines() {
        EXPECT_EQ(run("DUMP MMU \"mmu.txt\""), Lines{});
        Lines lines;
        std::istringstream in(readFile("mmu.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::string row(uint32_t v, const std::string& rest) {
        return std::string(" ").append(hex(v)).append(rest);
    }
};

TEST_F(MmuDump, LegendHeaderAndEnd) {
    const Lines lines = dumpLines();
    char base[64];
    // A level-1 table has 4096 entries of 4 bytes, 16 KB, so its base has the low 14 bits clear;
    // the mask drops whatever the register holds there.
    snprintf(base, sizeof base, " MMU 1st level descriptor table is at %08X",
             machine().mmu().tableBase() & 0xFFFFC000);
    const Lines head = {
        "----- Virtual address map -----",
        "",
        "Descriptor flags legend:",
        " C: Cacheable",
        " B: Bufferable",
        " 0..3: Access Permissions (for up to 4 slices):",
        "       0: Supervisor mode Read",
        "       1: Supervisor mode Read/Write",
        "       2: User mode Read",
        "       3: User mode Read/Write",
        "",
        base,
        "  Virtual | Physical |  Descr  | Description",
        "  address | address  |  flags  |",
        "----------+----------+---------+-----------------------------",
    };
    // Guards the iterator arithmetic below and asks for at least one line between the header and
    // the closing line.
    ASSERT_GT(lines.size(), head.size() + 1);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + long(head.size())), head);
    EXPECT_EQ(lines.back(), " ffffffff |          |         | End of virtual address space");
}

TEST_F(MmuDump, SectionsAndUnmappedRunsFollowTheTable) {
    const Lines lines = dumpLines();
    // Every section of the level-1 table has its line; every run of fault
    // entries one line at its start.
    size_t sections = 0, runs = 0;
    // The low bits of this start value are not those of a fault, so an unmapped entry 0 counts as
    // the start of a run.
    uint32_t prev = 0xFFFFFFFF;
    for (uint32_t i = 0; i < 4096; i++) {
        const uint32_t d = l1(i);
        if ((d & 3) == 2) {
            sections++;
            std::string flags = std::string(d & 8 ? "C" : " ") + (d & 4 ? "B" : " ");
            // Index 0x800 with descriptor 0xA000000E gives " 80000000 | a0000000 | CB      | 1MB
            // section". Sections show no permission digits, hence the blanks after the flags.
            const std::string line =
                row(i << 20, " | " + hex(d & 0xFFF00000) + " | " + flags + "      | 1MB section");
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
        // Only a fault after a non-fault opens a run; sections and level-2 table entries both end
        // one.
        if ((d & 3) == 0 && (prev & 3) != 0) {
            runs++;
            const std::string line = row(i << 20, " |          |         | L1 UNMAPPED");
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
        prev = d;
    }
    // Keeps the loop from passing on a nearly empty table.
    EXPECT_GT(sections, 64u);
    // The searches above prove that no expected line is missing; equal counts prove that the dump
    // has no extra ones.
    EXPECT_EQ(
        size_t(std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.ends_with("1MB section"); })),
        sections);
    EXPECT_EQ(
        size_t(std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.ends_with("L1 UNMAPPED"); })),
        runs);
    // RAM cached at 0x80000000, uncached at 0xA0000000.
    EXPECT_NE(std::find(lines.begin(), lines.end(), " 80000000 | a0000000 | CB      | 1MB section"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " a0000000 | a0000000 |         | 1MB section"),
              lines.end());
}

TEST_F(MmuDump, HandBuiltLevel2Tables) {
    uint32_t i = 0x500;
    // Looks for four faults in a row: two entries to fill, one before them so that an unmapped run
    // precedes the tables, and one after so that a new run follows. The OR has zero low bits only
    // if all four are faults.
    while (i < 0x7F0 && ((l1(i - 1) | l1(i) | l1(i + 1) | l1(i + 2)) & 3) != 0)
        i++;
    ASSERT_LT(i, 0x7F0u);
    const uint32_t v = i << 20, v1 = (i + 1) << 20;
    const Scratch coarse = scratch(0x1000), fine = scratch(0x1000);
    auto put = [&](uint32_t pa, uint32_t d) { machine().bus().write32(pa, d); };
    for (uint32_t j = 0; j < 1024; j++)
        put(fine.pa + 4 * j, 0);
    for (uint32_t j = 0; j < 256; j++)
        put(coarse.pa + 4 * j, 0);
    // The permissions are two bits each from bit 4 up: 0xE40 is 11 10 01 00 above the low four
    // bits.
    put(coarse.pa, 0xA0500000 | 0xE40 | 0xC | 2); // small page, AP0..AP3 = 0, 1, 2, 3
    // A 64K page normally repeats its descriptor 16 times. Two copies are enough to show that the
    // dump prints a line for each entry, not for each page.
    for (uint32_t j = 16; j < 18; j++)
        put(coarse.pa + 4 * j, 0xA1230000 | 0x4 | 1);
    put(coarse.pa + 4 * 40, 0xA2345C00 | 0x20 | 0x8 | 3);
    // The fine table starts with faults, as the coarse one ended: no new line.
    put(fine.pa + 4 * 5, 0xA3456400 | 0x30 | 3);
    // Entry 200 of a fine table lies at 200 * 0x400 = 0x32000. The other three entries of this 4K
    // page stay faults, so the unmapped line follows 1 KB later.
    put(fine.pa + 4 * 200, 0xA5678000 | 0x550 | 2);
    put(machine().mmu().tableBase() + 4 * i, coarse.pa | 1);
    put(machine().mmu().tableBase() + 4 * (i + 1), fine.pa | 3);

    const Lines lines = dumpLines();
    auto first =
        std::find(lines.begin(), lines.end(), row(v, " | a0500000 | CB0123  | Small page (4K)"));
    ASSERT_NE(first, lines.end());
    // The order matters as much as the text. No L2 UNMAPPED line stands at v1, since that run
    // began in the coarse table, but the change back to level 1 at v1 + 0x100000 does open a new
    // line.
    const Lines expected = {
        row(v, " | a0500000 | CB0123  | Small page (4K)"),
        row(v + 0x1000, " |          |         | L2 UNMAPPED"),
        row(v + 0x10000, " | a1230000 |  B0000  | Large page (64K)"),
        row(v + 0x11000, " | a1230000 |  B0000  | Large page (64K)"),
        row(v + 0x12000, " |          |         | L2 UNMAPPED"),
        row(v + 0x28000, " | a2345c00 | C 2     | Tiny page (1K)"),
        row(v + 0x29000, " |          |         | L2 UNMAPPED"),
        row(v1 + 0x1400, " | a3456400 |   3     | Tiny page (1K)"),
        row(v1 + 0x1800, " |          |         | L2 UNMAPPED"),
        row(v1 + 200 * 0x400, " | a5678000 |   1111  | Small page (4K)"),
        row(v1 + 201 * 0x400, " |          |         | L2 UNMAPPED"),
        row(v1 + 0x100000, " |          |         | L1 UNMAPPED"),
    };
    ASSERT_GE(lines.end() - first, long(expected.size()));
    EXPECT_EQ(Lines(first, first + long(expected.size())), expected);
    // The run of unmapped megabytes before the tables printed its own line.
    EXPECT_TRUE((first - 1)->ends_with(" |          |         | L1 UNMAPPED")) << *(first - 1);
}

} // namespace
} // namespace memtest
