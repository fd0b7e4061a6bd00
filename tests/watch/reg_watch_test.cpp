// WREG, WREG16, WREG8, WADDR and WADDR16 driven by scenario writes on the
// fast clock; periods, unreachable addresses, missing arguments, and a watch
// across the coarse clock's wrap.
#include <gtest/gtest.h>

#include <string>

#include "board/coarse_clock.h"
#include "tests/watch/watch_fixture.h"

namespace {

using watchtest::Lines;
using watchtest::WatchTest;

class RegWatch : public WatchTest {};

// The word at 0xA0100000 (RAM) goes 0 -> 3 at 100 ms, -> 80000001 at 200 ms,
// is written with the same value at 300 ms and becomes 8000a001 half a
// millisecond later (seen at 301 ms). A watch of 1 unit from power-on ends
// at 898 ms on this handheld.
TEST_F(RegWatch, BeginChangeAndEndLines) {
    struct Case {
        const char* command;
        Lines expected;
    } cases[] = {
        {"WREG 0xA0100000 1",
         {"begin W=00000000 0", "REG 00000064 00000000 00000003", "REG 000000c8 00000003 80000001",
          "REG 0000012d 80000001 8000a001", "end  W=8000a001 898"}},
        {"WREG16 0xA0100000 1",
         {"begin W=0000 0", "REG16 00000064 0000 0003", "REG16 000000c8 0003 0001",
          "REG16 0000012d 0001 a001", "end  W=a001 898"}},
        {"WREG16 0xA0100002 1", {"begin W=0000 0", "REG16 000000c8 0000 8000", "end  W=8000 898"}},
        {"WREG8 0xA0100001 1", {"begin W=00 0", "REG8 0000012d 00 a0", "end  W=a0 898"}},
        {"WREG8 0xA0100003 1", {"begin W=00 0", "REG8 000000c8 00 80", "end  W=80 898"}},
        {"WADDR 0xA0100000 1",
         {"begin W=00000000 0", "B0 1 00000064 00000003", "B31 1 000000c8 80000001",
          "B13 1 0000012d 8000a001", "B15 1 0000012d 8000a001", "end  W=8000a001 898"}},
        {"WADDR16 0xA0100000 1",
         {"begin W=00000000", "B0 1 00000064 00000003", "B13 1 0000012d 0000a001",
          "B15 1 0000012d 0000a001", "end  W=0000a001"}},
        {"WADDR16 0xA0100002 1",
         {"begin W=00000000", "B15 1 000000c8 00008000", "end  W=00008000"}},
    };
    for (const Case& c : cases) {
        start("hw6515", "wreg.json");
        // GPIO 1 ignored: bit 1 is not reported by WADDR and WADDR16.
        EXPECT_EQ(run("SET IGPIO 1 1"), Lines{});
        EXPECT_EQ(run(c.command), c.expected) << c.command;
    }
}

TEST_F(RegWatch, IgnoredBitsComeFromTheFirstWordOfIgpioOnly) {
    start("hw6515", "wreg.json");
    EXPECT_EQ(run("SET IGPIO 31 1"), Lines{});
    EXPECT_EQ(run("SET IGPIO 45 1"), Lines{}); // word 1, bit 13: not a WADDR mask
    EXPECT_EQ(run("WADDR 0xA0100000 1"),
              (Lines{"begin W=00000000 0", "B0 1 00000064 00000003", "B1 1 00000064 00000003",
                     "B1 0 000000c8 80000001", "B13 1 0000012d 8000a001", "B15 1 0000012d 8000a001",
                     "end  W=8000a001 898"}));
}

TEST_F(RegWatch, Periods) {
    start("hw6515");
    // Period 0: passes until the clock moves to its next unit (58 ms here).
    EXPECT_EQ(run("WREG 0x40E00000 0"), (Lines{"begin W=00000003 0", "end  W=00000003 59"}));
    // Above 600, or negative: 600 units, after the warning.
    for (const char* command : {"WREG 0x40E00000 601", "WREG 0x40E00000 (-1)"}) {
        const DWORD start = GetTickCount();
        const Lines lines = run(command);
        ASSERT_EQ(lines.size(), 3u) << command;
        EXPECT_EQ(lines[0], "[Warning] Number of seconds trimmed to 600") << command;
        EXPECT_EQ(lines[1], "begin W=00000003 " + std::to_string(start)) << command;
        const DWORD elapsed = GetTickCount() - start;
        EXPECT_GE(elapsed, 600u * 838u) << command;
        EXPECT_LE(elapsed, 601u * 839u + 2) << command;
        EXPECT_EQ(lines[2], "end  W=00000003 " + std::to_string(GetTickCount())) << command;
    }
}

TEST_F(RegWatch, UnreachableAddressIsOneErrorAndNothingWatched) {
    start("hw6515");
    struct Case {
        const char* command;
        const char* alert;
    } cases[] = {
        {"WREG 0x30000000 601", "[Error] line 7: Cannot map physical address 30000000"},
        {"WREG16 0x30000002 1", "[Error] line 7: Cannot map physical address 30000002"},
        {"WREG8 0x30000003 1", "[Error] line 7: Cannot map physical address 30000003"},
        {"WADDR 0x30000000 1", "[Error] line 7: Cannot map physical address 30000000"},
        {"WADDR16 0xFFFFFFF0 1", "[Error] line 7: Cannot map physical address fffffff0"},
    };
    for (const Case& c : cases) {
        const DWORD before = GetTickCount();
        EXPECT_EQ(run(c.command), Lines{c.alert}) << c.command;
        EXPECT_EQ(GetTickCount(), before) << c.command; // nothing watched
    }
    EXPECT_EQ(run("PRINT \"still here\""), Lines{"still here"});
}

TEST_F(RegWatch, MissingArguments) {
    start("hw6515");
    for (const char* command :
         {"WREG", "WREG 0x40E00000", "WREG16 0x40E00000 +", "WREG8", "WADDR 0x40E00000", "WADDR16"})
        EXPECT_EQ(run(command), Lines{"[Error] line 7: Expected <paddr> <timeout>"}) << command;
}

TEST_F(RegWatch, LastsItsPeriodAcrossTheClocksWrap) {
    // The clock's value passes 0x7FFFFFFF 6637.4 ms after this boot time:
    // it starts at 0x7FFFFFF8, the deadline is 0x80000002, and the clock
    // reads 0x80000003 from 9154 ms on. Compared as plain signed numbers the
    // deadline would lie before the start and the watch end at once.
    start("hw6515", {}, [](nlohmann::json& p) { p["bootTime"] = "2000-08-06T23:42:30Z"; });
    EXPECT_EQ(coarseClock(), 0x7FFFFFF8);
    EXPECT_EQ(run("WREG 0x40E00000 10"), (Lines{"begin W=00000003 0", "end  W=00000003 9155"}));
}

} // namespace
