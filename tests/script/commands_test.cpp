/*
 * Runs command lines through executeLine and compares what they print with the expected entries.
 * The fixture's hook collects console text and captioned alerts in one shared list, which run()
 * empties after each line, so that every comparison sees only its own output. Other tests look at
 * the command table itself, at exceptions thrown from inside a command and at two threads running
 * lines at once. Variables belong to the program and not to the fixture, so a test that changes
 * one sets its own starting value or puts the old one back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "capture.h"
#include "dumpers/dumpers.h"
#include "platform/devmem.h"
#include "script/commands.h"
#include "script/tables.h"
#include "script/vars.h"
#include "tests/support/help_text.h"

namespace {

using scripttest::Lines;
using scripttest::ScriptTest;

TEST_F(ScriptTest, EmptyLinesAndComments) {
    for (const char* line : {"", "   ", "\t\r\n", "# comment", "   #PRINT x", "#"}) {
        // True means the session goes on; blank and comment lines must not end it.
        EXPECT_TRUE(executeLine(line, 1)) << line;
        EXPECT_EQ(taken(), Lines{}) << line;
    }
}

TEST_F(ScriptTest, UnknownKeywords) {
    EXPECT_EQ(run("FOO 1 2", 5), Lines{"[Error] Unknown keyword: `FOO'"});
    EXPECT_EQ(run("+5"), Lines{"[Error] Unknown keyword: `'"});
    // The table writes this command as Q|UIT: the part before the bar is required, and the rest
    // may be cut short anywhere. Q and Qui therefore match, but a longer word does not.
    EXPECT_EQ(run("quits"), Lines{"[Error] Unknown keyword: `quits'"});
    EXPECT_TRUE(executeLine("FOO", 1));
}

TEST_F(ScriptTest, QuitEndsOnlyTheSession) {
    for (const char* line : {"QUIT", "q", "Qui", "quit now"}) {
        EXPECT_FALSE(executeLine(line, 1)) << line;
        EXPECT_EQ(taken(), Lines{}) << line;
    }
    // QUIT leaves no state behind: the false result is all that tells the caller to stop.
    EXPECT_TRUE(executeLine("PRINT x", 1));
}

TEST_F(ScriptTest, Whami) {
    EXPECT_EQ(run("WHAMI"), Lines{"whami:"});
    EXPECT_EQ(run("whami ignored"), Lines{"whami:"});
    // This keyword has no bar in the table, so it cannot be shortened.
    EXPECT_EQ(run("wham"), Lines{"[Error] Unknown keyword: `wham'"});
}

TEST_F(ScriptTest, SleepNeedsItsArgument) {
    EXPECT_EQ(run("SLEEP", 6), Lines{"[Error] line 6: Expected <milliseconds>"});
    // The leading 0 makes the number octal, and 8 is no octal digit. The expression reader reports
    // that first, then the command reports its missing argument; with no operand at all, only the
    // second alert appears.
    EXPECT_EQ(run("SLEEP 08", 6), (Lines{"[Error] line 6: Expected a number, got 08",
                                         "[Error] line 6: Expected <milliseconds>"}));
}

// Values that are missing or come after the fourth print as 0. A comma ends the list, so the row
// with 7 , 8 takes only the 7. A plain number given to %hs prints (null) instead of being followed
// as a pointer.
TEST_F(ScriptTest, PrintFormatsUpToFourValues) {
    struct {
        const char* line;
        const char* out;
    } cases[] = {
        {"PRINT \"%d %d %d\" 1 2 3", "1 2 3"},
        {"p \"%d %d\" 1 -2", "-1 0"}, // the minus sign continues the first value
        {"pr \"%d %d\" 1 (-2)", "1 -2"},
        {"print '%x-%X' 255 0xabc", "ff-ABC"},
        {"PRINT \"%d %d %d %d %d\" 1 2 3 4 5", "1 2 3 4 0"},
        {"PRINT \"%hs\" KERNEL", "zimage"},
        {"PRINT \"%hs|%hs\" INITRD CMDLINE", "initrd|root=/dev/ram0 ro console=tty0"},
        {"PRINT \"%hs\" 5", "(null)"},
        {"PRINT \"100%%\"", "100%"},
        {"PRINT hello", "hello"},
        {"PRINT", ""},
        {"'PRINT' \"%08x\" ramaddr", "a0000000"},
        {"PRINT \"%d\" 7 , 8", "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line), Lines{c.out}) << c.line;
}

TEST_F(ScriptTest, PrintGoesOnAfterABadValue) {
    // The bad value prints as 0 and the 5 behind it does not move up into its place.
    EXPECT_EQ(run("PRINT \"%d %d\" 4 nosuch 5", 2),
              (Lines{"[Error] line 2: Unknown variable 'nosuch' in expression", "4 0"}));
    // An operator without its right operand fails silently, and the 5 already read is dropped as
    // well.
    EXPECT_EQ(run("PRINT \"%d\" 5+", 2), Lines{"0"});
}

TEST_F(ScriptTest, PrintFormatIsCutAt400Characters) {
    const std::string longText(450, 'a');
    EXPECT_EQ(run("PRINT \"" + longText + "\""), Lines{std::string(400, 'a')});
    // The 397 characters are the message's own text; the capture hook adds the caption in front.
    EXPECT_EQ(run("MESSAGE \"" + longText + "\""), Lines{"[Information] " + std::string(397, 'a')});
}

TEST_F(ScriptTest, MessageIsAnInformationAlert) {
    EXPECT_EQ(run("MESSAGE hello"), Lines{"[Information] hello"});
    EXPECT_EQ(run("m \"%d+%d\" 1 2"), Lines{"[Information] 1+2"});
    EXPECT_EQ(run("Mess '%hs' kernel"), Lines{"[Information] zimage"});
}

TEST_F(ScriptTest, RunscriptNeedsAName) {
    // There is no [Error] prefix because this message comes without a caption, as console text and
    // not as an alert.
    EXPECT_EQ(run("RUNSCRIPT", 3), Lines{"line 3: script name expected"});
    EXPECT_EQ(run("r ''", 3), Lines{"line 3: script name expected"});
}

const Lines& summary = helptext::commandSummary;

TEST_F(ScriptTest, HelpSummary) {
    // Guards the comparisons below against an expected list that was itself cut short or left
    // empty.
    ASSERT_EQ(summary.size(), 76u);
    EXPECT_EQ(run("HELP"), summary);
    EXPECT_EQ(run("h"), summary);
    EXPECT_EQ(run("help ''"), summary);
}

TEST_F(ScriptTest, HelpDumpListsTheDumpers) {
    const Lines lines = run("HELP DUMP");
    // Fatal on a mismatch, because the loop indexes lines by the table's length.
    ASSERT_EQ(lines.size(), dumperTable.size());
    for (size_t i = 0; i < dumperTable.size(); ++i) {
        const dumperEntry& d = dumperTable[i];
        const std::string suffix = d.argCount ? "(" + std::to_string(d.argCount) + ")" : "";
        EXPECT_EQ(lines[i], d.name + suffix + "\t" + d.description);
    }
    // The loop above builds its expectation from the same table the command reads. This literal
    // pins one real row, including the argument count in parentheses.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "CP(1)\tValue of 16 coprocessor registers (arg = coproc number)"),
              lines.end());
    EXPECT_EQ(run("help dump"), lines);
}

TEST_F(ScriptTest, HelpOtherTopics) {
    EXPECT_EQ(run("HELP VAR"), Lines{"No help on this topic available"});
    EXPECT_EQ(run("HELP VARSX"), Lines{"No help on this topic available"});
    EXPECT_EQ(run("HELP SETS"), Lines{"No help on this topic available"});
}

TEST(ScriptCommandTable, RowsInTheirOrderOfComparison) {
    // The core rows keep the relative order of the full table, so that the
    // rows of the other subsystems slot in between.
    const char* order[] = {"M|ESSAGE", "P|RINT", "R|UNSCRIPT", "WHAMI", "SLEEP",
                           "S|ET",     "BOOT3",  "H|ELP",      "Q|UIT"};
    // Walks the table once and advances only on the next expected keyword, so other rows may lie
    // between. All nine are counted only if they appear in this order.
    size_t next = 0;
    for (size_t i = 0; i < commandTable.size() && next < std::size(order); ++i)
        if (std::string(commandTable[i].keyword) == order[next]) ++next;
    EXPECT_EQ(next, std::size(order));
    for (size_t i = 0; i < commandTable.size(); ++i) {
        ASSERT_NE(commandTable[i].run, nullptr) << commandTable[i].keyword;
        // An empty argument string passes, for commands that take none.
        for (const char* a = commandTable[i].arguments; *a; ++a)
            EXPECT_TRUE(*a == 'N' || *a == 'T') << commandTable[i].keyword;
    }
}

// A function variable that fails the way device memory does.
struct Thrower {
    // Must stay declared before saved, whose initialiser reads through it. It points into the
    // program's own table, hence the cast and the need to restore.
    varEntry* row;
    varStorage saved;
    explicit Thrower(varFunc f)
        : row(const_cast<varEntry*>(findVariable("PMW"))), saved(row->storage) {
        // Swaps only the routine, so PMW keeps its argument count and lines are parsed as usual.
        // PMW has to hold a RwFuncStorage for this to work.
        std::get<RwFuncStorage>(row->storage).routine = f;
    }
    // Without this, later uses of PMW would still call the throwing routine.
    ~Thrower() { row->storage = saved; }
};

TEST_F(ScriptTest, FaultsEndTheCommandWithOneAlert) {
    {
        // Throws its first argument as the fault address, so the alert shows whether the evaluated
        // argument arrived: 0x1234 prints as 00001234.
        Thrower t([](bool, const uint32_t* args, uint32_t) -> uint32_t {
            throw dev::AccessFault{args[0], false};
        });
        EXPECT_EQ(run("PRINT \"%x\" PMW(0x1234)", 9),
                  Lines{"[Error] line 9: Access fault at address 00001234"});
        EXPECT_TRUE(executeLine("SET PMW(0xDEAD0000) 1", 10));
        EXPECT_EQ(taken(), Lines{"[Error] line 10: Access fault at address dead0000"});
    }
    {
        Thrower t(
            [](bool, const uint32_t*, uint32_t) -> uint32_t { throw std::runtime_error("boom"); });
        EXPECT_EQ(run("PRINT \"%x\" PMW(1)", 4), Lines{"[Error] line 4: Command failed: boom"});
    }
    // The lock was released: another thread can run a line.
    std::thread other([] { executeLine("WHAMI", 1); });
    // Would hang here if the exception had left the command lock held.
    other.join();
    EXPECT_EQ(taken(), Lines{"whami:"});
}

// Each thread reads, adds to and writes back a variable of its own, so a wrong total means that
// one line's evaluation leaked into the other's.
TEST_F(ScriptTest, TwoThreadsDoNotDisturbEachOther) {
    run("SET countA 0");
    run("SET countB 0");
    auto count = [](const char* line, int32_t number) {
        for (int i = 0; i < 2000; ++i)
            executeLine(line, number);
    };
    std::thread a(count, "SET countA countA+1", 1);
    std::thread b(count, "SET countB (countB + 1) * 1", 2);
    a.join();
    b.join();
    // The captured list is shared by all threads, so an alert from either one would show here.
    EXPECT_EQ(taken(), Lines{});
    EXPECT_EQ(eval("countA"), 2000u);
    EXPECT_EQ(eval("countB"), 2000u);
}

} // namespace
