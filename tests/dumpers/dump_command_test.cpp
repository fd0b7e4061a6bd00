// The DUMP command: name lookup, the argument list, the output file, and the
// dumper table's rows of this build.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "dumpers/dumpers.h"
#include "script/tables.h"
#include "sim/hw/cpu.h"
#include "tests/memory/machine_fixture.h"
#include "tests/support/file_size_limit.h"

namespace memtest {
namespace {

using DumpCommand = MachineTest;

// Looks the two rows up by name, then checks that they are neighbours in the table.
TEST_F(DumpCommand, TableRows) {
    ASSERT_GE(dumperTable.size(), 2u);
    const dumperEntry* cp = nullptr;
    const dumperEntry* mmu = nullptr;
    for (size_t i = 0; i < dumperTable.size(); i++) {
        if (std::strcmp(dumperTable[i].name, "CP") == 0) cp = &dumperTable[i];
        if (std::strcmp(dumperTable[i].name, "MMU") == 0) mmu = &dumperTable[i];
    }
    // Both pointers stay null when a name is missing, so this has to stop the test before they are
    // used.
    ASSERT_TRUE(cp && mmu);
    EXPECT_STREQ(cp->description, "Value of 16 coprocessor registers (arg = coproc number)");
    EXPECT_EQ(cp->argCount, 1u);
    EXPECT_STREQ(mmu->description, "Virtual memory map (4Gb address space).");
    EXPECT_EQ(mmu->argCount, 0u);
    EXPECT_EQ(mmu, cp + 1);
}

// Every row in search and listing order: name, description, argument count.
TEST_F(DumpCommand, EveryRowInOrder) {
    const struct {
        const char* name;
        const char* description;
        uint32_t argCount;
    } rows[] = {
        {"GPIO", "GPIO machinery state in a human-readable format.", 0},
        {"GPIOST", "GPIO state suitable for include/asm/arch/xxx-init.h", 0},
        {"CP", "Value of 16 coprocessor registers (arg = coproc number)", 1},
        {"MMU", "Virtual memory map (4Gb address space).", 0},
        {"PXA27xGPIO", "PXA27x GPIO machinery state in a human-readable format", 0},
        {"ASIC3GPIO", "ASIC3 GPIO machinery state in a human-readable format", 0},
        {"PXA27x", "PXA27x devices", 0},
        {"PXA27xCLOCK", "PXA27x CPU clock", 0},
        {"PXA27xLCCR", "PXA27x LCCR", 0},
        {"PXA27xCKEN", "PXA27x ClockENable", 0},
        {"PXA27xI2S", "PXA27x I2S", 0},
        {"PXA27xSSP", "PXA27x SSP", 0},
        {"PXA27xPWM", "PXA27x PWM", 0},
        {"PXA27xSERIAL", "PXA27x serial ports", 0},
        {"PXA27xUSB", "PXA27x USB", 0},
        {"PXA27xDMA", "PXA27x DMA", 0},
        {"PXA27xPOWER", "PXA27x POWER", 0},
        {"PXA2xxMEMCTL", "PXA2xx MEMCTL", 0},
        {"PXA26x", "PXA26x devices", 0},
        {"ASIC3", "ASIC3 subsystems state", 0},
        {"WINCE", "WINCE information", 0},
        {"DEVICES", "Device information", 0},
        {"POWER", "Device power information", 0},
        {"MEMORY", "Memory information", 0},
        {"PS", "Process information", 0},
        {"MODULES", "Modules information", 0},
    };
    // An assertion that ends the test: with a longer table the loop below would read past the end
    // of rows.
    ASSERT_EQ(dumperTable.size(), std::size(rows));
    for (size_t i = 0; i < dumperTable.size(); i++) {
        EXPECT_STREQ(dumperTable[i].name, rows[i].name) << i;
        EXPECT_STREQ(dumperTable[i].description, rows[i].description) << i;
        EXPECT_EQ(dumperTable[i].argCount, rows[i].argCount) << i;
    }
    // Aliases share their routine.
    EXPECT_EQ(dumperTable[0].routine, dumperTable[4].routine);
    // These checks go by position, so inserting a row above means renumbering them: 6 is PXA27x
    // and 7 is PXA27xCLOCK.
    EXPECT_EQ(dumperTable[6].routine, dumperTable[7].routine);
    // Rows 20, 21 and 23 are WINCE, DEVICES and MEMORY. POWER at 22 lies between them and is not
    // part of the check.
    EXPECT_EQ(dumperTable[20].routine, dumperTable[21].routine);
    EXPECT_EQ(dumperTable[20].routine, dumperTable[23].routine);
}

// MM and MMUX show that a name must match as a whole, neither as a prefix nor with extra letters.
// An argument without parentheses counts as missing, and the alert spells the name as the table
// does, CP for cp.
TEST_F(DumpCommand, NameAndArgumentErrors) {
    const struct {
        const char* line;
        Lines out;
    } cases[] = {
        {"DUMP", {"line 7: Dumper name expected"}},
        {"d ", {"line 7: Dumper name expected"}},
        {"DUMP FOO", {"line 7: No dumper FOO available, see HELP DUMP for a list"}},
        {"DUMP MM", {"line 7: No dumper MM available, see HELP DUMP for a list"}},
        {"DUMP MMUX", {"line 7: No dumper MMUX available, see HELP DUMP for a list"}},
        {"DUMP CP", {"[Error] line 7: CP(1 args) expected"}},
        {"DUMP cp 15", {"[Error] line 7: CP(1 args) expected"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line), c.out) << c.line;
}

TEST_F(DumpCommand, NamesMatchWithoutRegardToCase) {
    const Lines upper = run("DUMP CP(15)");
    EXPECT_EQ(run("dump cp(15)"), upper);
    EXPECT_EQ(run("Du Cp(15)"), upper);
    // The 16 registers print two to a row, which makes 8 rows. Each of the 13 refused reads adds
    // two console lines, so 8 + 26 = 34 in all.
    ASSERT_EQ(upper.size(), 8u + 2 * 13);
    char first[64];
    snprintf(first, sizeof first, "c00: %08x | c08: ffffffff", machine().cpu().mainId());
    // Row 0 is at index 2 because reading c08 is refused, and its two lines come out before the
    // finished row. A refused register shows as ffffffff.
    EXPECT_EQ(upper[2], first);
}

TEST_F(DumpCommand, FileInTheProgramDirectoryIsReplaced) {
    // Much longer than the dump, so old content would remain behind the new text if the file were
    // overwritten without being emptied.
    writeFile("cp.txt", std::string(10000, 'x'));
    const Lines console = run("DUMP CP(15) \"cp.txt\"");
    // The dump goes to the file; only the refused reads show on the console.
    EXPECT_EQ(console.size(), 2u * 13);
    const std::string text = readFile("cp.txt");
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 8u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The last row is exactly 30 characters with its line end. A file shorter than that makes
    // substr throw, which also fails the test.
    EXPECT_EQ(text.substr(text.size() - 30), "c07: ffffffff | c15: ffffffff\n");
}

TEST_F(DumpCommand, FileThatCannotBeOpened) {
    EXPECT_EQ(run("DUMP MMU \"\\missing\\mmu.txt\""),
              Lines{"line 7: Cannot open file `\\missing\\mmu.txt' for writing"});
    // Coprocessor numbers end at 15, yet the file error is the one line printed: the file is
    // opened before the dumper gets to judge its argument.
    EXPECT_EQ(run("DUMP CP(16) \"\\missing\\cp.txt\""),
              Lines{"line 7: Cannot open file `\\missing\\cp.txt' for writing"});
}

// A disk that fills up while the dumper prints: one alert naming the file,
// which keeps what reached it.
TEST_F(DumpCommand, WriteThatFailsIsReported) {
    // Declared outside the block so that the output outlives the limit.
    Lines alert;
    {
        // The limit holds until the block ends, so it covers the command but not the checks and
        // the reading back that follow.
        const testsupport::FileSizeLimit full(100);
        alert = run("DUMP MMU \"mmu.txt\"");
    }
    EXPECT_EQ(alert, (Lines{"[Error] Write to file failed", "mmu.txt"}));
    // Output up to the limit is kept: the file is neither removed nor emptied after the failure.
    EXPECT_EQ(readFile("mmu.txt").size(), 100u);
}

} // namespace
} // namespace memtest
