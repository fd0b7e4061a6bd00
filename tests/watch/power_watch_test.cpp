// POWERMON on the fast clock: one line a second from the battery driver,
// scenario changes, and a handheld without a driver.
#include <gtest/gtest.h>

#include <string>

#include "tests/watch/watch_fixture.h"

namespace {

using watchtest::Lines;
using watchtest::WatchTest;

class PowerWatch : public WatchTest {};

TEST_F(PowerWatch, OneLineASecond) {
    start("hw6515", "power.json");
    // Two units from power-on run until 2.5 s: passes at 0, 1000 and 2000
    // ms. At 1500 ms the charger is plugged in (the voltage is shown in its
    // low 16 bits: 70000 is 0x11170).
    EXPECT_EQ(run("POWERMON 2"),
              (Lines{
                  "    0     1    87 %  4012  -210  -190    27     0     0    -1    -1     0     "
                  "1    100     0    -1    -1  1000     0  3000     4",
                  " 1000     1    87 %  4012  -210  -190    27     0     0    -1    -1     0     "
                  "1    100     0    -1    -1  1000     0  3000     4",
                  " 2000     8    87 %  4464   450  -190    27     1     0    -1    -1     0     "
                  "1    100     0    -1    -1  1000     0  3000     4",
              }));
    EXPECT_EQ(logLines(), Lines{});
}

TEST_F(PowerWatch, PeriodZeroGivesOneLineAndNoLimitApplies) {
    // The clock is read right after each pass, before the second's sleep:
    // the value read after the pass at 0 ms is the start value, so a second
    // pass follows at 1000 ms; the clock then reads two units on.
    start("hw6515");
    const std::string line = "     1    87 %  4012  -210  -190    27     0     0    -1    -1     0"
                             "     1    100     0    -1    -1  1000     0  3000     4";
    EXPECT_EQ(run("POWERMON 0"), (Lines{"    0" + line, " 1000" + line}));
    // 700 units are 587.2 s: no trimming, no warning.
    start("universal");
    const Lines lines = run("POWERMON 700");
    EXPECT_EQ(lines.size(), 589u);
    EXPECT_EQ(lines.back().substr(0, 6), "588000");
}

TEST_F(PowerWatch, FailingDriverEndsTheCommand) {
    start("hw6515", {}, [](nlohmann::json& p) { p["power"] = false; });
    EXPECT_EQ(run("POWERMON 5"), Lines{"[Warning] GetSystemPowerStatusEx2"});
    EXPECT_EQ(GetTickCount(), 0u);
    EXPECT_EQ(run("POWERMON"), Lines{"[Error] line 7: Expected <seconds>"});
}

} // namespace
