// Coprocessor and status registers: CP, MMU, PID, PSR and the CP dumper on
// the simulated core.
#include <gtest/gtest.h>

#include "memory/coproc.h"
#include "sim/hw/cpu.h"
#include "sim/hw/mmu.h"
#include "tests/memory/machine_fixture.h"

namespace memtest {
namespace {

using Coprocessor = MachineTest;

// Both the script expression and the direct routine cp15_0() must agree with the core, and the
// empty console proves that a served register prints nothing.
TEST_F(Coprocessor, MainIdIsTheCoresId) {
    EXPECT_EQ(eval("CP(15,0)"), machine().cpu().mainId());
    EXPECT_EQ(cp15_0(), machine().cpu().mainId());
    EXPECT_EQ(console().take(), Lines{});
}

// The stream holds two line ends after the message, so take() returns the message and then an
// empty string for each refused read. The all-ones value comes back as well as the message, not
// instead of it.
TEST_F(Coprocessor, UnservedRegisterPrintsOneLineAndReadsAllOnes) {
    EXPECT_EQ(eval("CP(15,1)"), 0xFFFFFFFFu);
    EXPECT_EQ(console().take(), (Lines{"Invalid register read cp=15 regno=1", ""}));
    EXPECT_EQ(cpRead(3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(console().take(), (Lines{"Invalid register read cp=3 regno=0", ""}));
}

TEST_F(Coprocessor, CoprocessorAbove15IsSilent) {
    EXPECT_EQ(eval("CP(16,0)"), 0xFFFFFFFFu);
    // 0xFFFFFFFF would be -1 in a signed comparison, so this also catches a range check that
    // treats the number as signed.
    EXPECT_EQ(cpRead(0xFFFFFFFF, 2), 0xFFFFFFFFu);
    EXPECT_EQ(console().take(), Lines{});
}

TEST_F(Coprocessor, TableBaseAndProcessId) {
    const uint32_t mmu = eval("MMU");
    // The table base is aligned to 16 KB, so its low 14 bits are zero; the mask 0xFFFFC000 below
    // drops the same bits from the raw register.
    EXPECT_EQ(mmu % 0x4000, 0u);
    EXPECT_EQ(mmu, machine().mmu().tableBase() & 0xFFFFC000);
    const uint32_t pid = eval("PID");
    EXPECT_LE(pid, 127u);
    // The shift by 25 leaves seven bits, hence the limit of 127: a register value of 0x0A000000
    // gives 5. CP(15,13) returns the register unshifted.
    EXPECT_EQ(pid, machine().mmu().pidRegister() >> 25);
    EXPECT_EQ(pid, machine().mmu().programSlot());
    EXPECT_EQ(eval("CP(15,13)"), machine().mmu().pidRegister());
}

TEST_F(Coprocessor, StatusRegisterShowsTheCallersMode) {
    // A program thread runs in user mode.
    EXPECT_EQ(eval("PSR") & 0x1F, 0x10u);
}

TEST_F(Coprocessor, CoprocessorReadLeavesKernelModeAndInterrupts) {
    cpRead(15, 0);
    // SetKMode returns the previous mode, so FALSE means the thread was already out of kernel
    // mode. The 0xC0 bits of the PSR mask IRQ and FIQ; zero means both are enabled again.
    EXPECT_FALSE(SetKMode(FALSE));
    EXPECT_EQ(cpuGetPSR() & 0xC0, 0u);
}

TEST_F(Coprocessor, AssignmentMovesTheValueToTheRegister) {
    // Coprocessor 15 register 1 (control) is recorded by the core model
    // without being applied.
    EXPECT_EQ(run("SET CP(15,1) 0x0000307B"), Lines{});
    EXPECT_EQ(machine().cpu().controlRegister(), 0x0000307Bu);
    // The second value differs from the first in bit 1, so the check after it cannot pass on what
    // SET left behind.
    EXPECT_TRUE(cpWrite(15, 1, 0x00003079));
    EXPECT_EQ(machine().cpu().controlRegister(), 0x00003079u);
}

TEST_F(Coprocessor, WritesRefuseNumbersOutsideTheTable) {
    EXPECT_FALSE(cpWrite(16, 0, 1));
    EXPECT_FALSE(cpWrite(15, 16, 1));
    EXPECT_EQ(run("SET CP(16,3) 5"), Lines{});
}

TEST_F(Coprocessor, DumperPrintsEightLines) {
    const uint32_t id = machine().cpu().mainId();
    const uint32_t ttb = machine().mmu().tableBase();
    const uint32_t pid = machine().mmu().pidRegister();
    const Lines out = run("DUMP CP(15)");
    // Every refused read announces itself, in the order of the reads, before
    // the line that shows it.
    Lines expected;
    auto invalid = [&](int reg) {
        expected.push_back("Invalid register read cp=15 regno=" + std::to_string(reg));
        expected.push_back("");
    };
    // The dump shows raw registers: c02 is the whole table base register, not the masked value
    // that MMU gives.
    auto value = [&](int reg) -> std::string {
        if (reg == 0) return hex(id);
        if (reg == 2) return hex(ttb);
        if (reg == 13) return hex(pid);
        return "ffffffff";
    };
    for (int i = 0; i < 8; i++) {
        if (i != 0 && i != 2) invalid(i);
        // The right column is read after the left one and before the row is printed. Row 0
        // announces only c08, row 1 announces c01 and then c09, and row 5 announces only c05.
        if (i + 8 != 13) invalid(i + 8);
        char line[64];
        snprintf(line, sizeof line, "c%02d: %s | c%02d: %s", i, value(i).c_str(), i + 8,
                 value(i + 8).c_str());
        expected.push_back(line);
    }
    EXPECT_EQ(out, expected);
}

TEST_F(Coprocessor, DumperRefusesCoprocessorAbove15) {
    EXPECT_EQ(run("DUMP CP(16)"), Lines{"[Error] Coprocessor number is a number in range 0..15"});
}

TEST_F(Coprocessor, DumperOfAnotherCoprocessorShowsAllOnes) {
    const Lines out = run("DUMP CP(7)");
    // Neither column is served here, so a row takes five lines: two messages, each with its empty
    // line, and the row itself. Row r is at index 5 * r + 4, which gives 4 for the first and 39
    // for the last.
    ASSERT_EQ(out.size(), 8u * 5);
    EXPECT_EQ(out[4], "c00: ffffffff | c08: ffffffff");
    EXPECT_EQ(out[39], "c07: ffffffff | c15: ffffffff");
}

} // namespace
} // namespace memtest
