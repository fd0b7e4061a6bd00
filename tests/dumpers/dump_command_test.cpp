// The DUMP command: name lookup, the argument list, the output file, and the
// dumper table's rows of this build.
#include <gtest/gtest.h>

#include <cstring>

#include "dumpers/dumpers.h"
#include "platform/sim/cpu.h"
#include "tests/memory/machine_fixture.h"

namespace memtest {
namespace {

using DumpCommand = MachineTest;

TEST_F(DumpCommand, TableRows) {
    ASSERT_GE(dumperCount, 2u);
    const dumperEntry* cp = nullptr;
    const dumperEntry* mmu = nullptr;
    for (size_t i = 0; i < dumperCount; i++) {
        if (std::strcmp(dumperTable[i].name, "CP") == 0) cp = &dumperTable[i];
        if (std::strcmp(dumperTable[i].name, "MMU") == 0) mmu = &dumperTable[i];
    }
    ASSERT_TRUE(cp && mmu);
    EXPECT_STREQ(cp->description, "Value of 16 coprocessor registers (arg = coproc number)");
    EXPECT_EQ(cp->argCount, 1u);
    EXPECT_STREQ(mmu->description, "Virtual memory map (4Gb address space).");
    EXPECT_EQ(mmu->argCount, 0u);
    EXPECT_EQ(mmu, cp + 1);
}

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
    ASSERT_EQ(upper.size(), 8u + 2 * 13);
    char first[64];
    snprintf(first, sizeof first, "c00: %08x | c08: ffffffff", machine().cpu().mainId());
    EXPECT_EQ(upper[2], first);
}

TEST_F(DumpCommand, FileInTheProgramDirectoryIsReplaced) {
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
    EXPECT_EQ(text.substr(text.size() - 30), "c07: ffffffff | c15: ffffffff\n");
}

TEST_F(DumpCommand, FileThatCannotBeOpened) {
    EXPECT_EQ(run("DUMP MMU \"\\missing\\mmu.txt\""),
              Lines{"line 7: Cannot open file `\\missing\\mmu.txt' for writing"});
    EXPECT_EQ(run("DUMP CP(16) \"\\missing\\cp.txt\""),
              Lines{"line 7: Cannot open file `\\missing\\cp.txt' for writing"});
}

} // namespace
} // namespace memtest
