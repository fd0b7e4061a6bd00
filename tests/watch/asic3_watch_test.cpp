// WASIC3GPIO, WASIC3SD and WASIC3SDIO driven by scenarios on the fast clock:
// the board tables chosen by the detected machine, the masks, the bus
// shifts, and handhelds without the chip.
#include <gtest/gtest.h>

#include <string>

#include "board/machine_identity.h"
#include "tests/watch/watch_fixture.h"

namespace {

using watchtest::Lines;
using watchtest::WatchTest;

// The fixture adds nothing to WatchTest and only names the suite. The tests share one order:
// start() a handheld with its scenario, adjust settings with SET, run the watch, then compare what
// it printed and, where checked, what it logged.
class Asic3Watch : public WatchTest {};

// The universal (detected 855): KEY_UP is ASIC3 GPIO 52 (bank D bit 4).
TEST_F(Asic3Watch, NamedPinsOnA855WithAndWithoutMasks) {
    // One start and watch of the 855. The log holds fewer lines than the console: direction (D)
    // and alternate function (A) changes and the plain GPIO3 line are missing from it, and level
    // lines lose their trailing time. The two words of a line differ in the pin's own bit, so 5048
    // and 5068 differ by 20, which is bit 5 of bank B.
    struct Case {
        Lines setup;
        Lines console, log;
    } cases[] = {
        {{"SET IASIC3GPIOB 5 1", "SET ICKEN 0 1"},
         {"GPIOD4 S 0 KEY_UP 100", "GPIOD4 S 1 KEY_UP 200", "GPIOB9 S 1 EARPHONE_DET 400",
          "GPIOC0 S 0 LED_RED 500", "GPIOC0 D O 47e7 47e6", "GPIOA2 A 1",
          "EGPIO0 S 1 41208 41209 700", "CKEN1 PWM1 on", "GPIO3 S 1 900"},
         {"GPIOD4 S 0 KEY_UP", "GPIOD4 S 1 KEY_UP", "GPIOB9 S 1 EARPHONE_DET", "GPIOC0 S 0 LED_RED",
          "EGPIO0 S 1 41208 41209", "CKEN1 PWM1 on"}},
        // Without the masks bank B bit 5 (CLAMSHELL) shows its level, its
        // direction (the level then follows the output latch) and its
        // alternate function, and CKEN bit 0 its change.
        {{"SET IASIC3GPIOB 5 0", "SET ICKEN 0 0"},
         {"GPIOD4 S 0 KEY_UP 100", "GPIOD4 S 1 KEY_UP 200", "GPIOB5 S 1 CLAMSHELL 300",
          "GPIOB5 S 0 CLAMSHELL 350", "GPIOB5 D I 5048 5068", "GPIOB5 A 1",
          "GPIOB9 S 1 EARPHONE_DET 400", "GPIOC0 S 0 LED_RED 500", "GPIOC0 D O 47e7 47e6",
          "GPIOA2 A 1", "EGPIO0 S 1 41208 41209 700", "CKEN0 PWM0 off", "CKEN1 PWM1 on",
          "GPIO3 S 1 900"},
         {"GPIOD4 S 0 KEY_UP", "GPIOD4 S 1 KEY_UP", "GPIOB5 S 1 CLAMSHELL", "GPIOB5 S 0 CLAMSHELL",
          "GPIOB9 S 1 EARPHONE_DET", "GPIOC0 S 0 LED_RED", "EGPIO0 S 1 41208 41209",
          "CKEN0 PWM0 off", "CKEN1 PWM1 on"}},
        // Each bank's own mask: KEY_UP (D4), LED_RED (C0, level and
        // direction) and A2's alternate function go quiet; the EGPIO word
        // is masked apart.
        {{"SET IASIC3GPIOD 4 1", "SET IASIC3GPIOC 0 1", "SET IASIC3GPIOA 2 1", "SET IEGPIO 0 1"},
         {"GPIOB5 S 1 CLAMSHELL 300", "GPIOB5 S 0 CLAMSHELL 350", "GPIOB5 D I 5048 5068",
          "GPIOB5 A 1", "GPIOB9 S 1 EARPHONE_DET 400", "CKEN0 PWM0 off", "CKEN1 PWM1 on",
          "GPIO3 S 1 900"},
         {"GPIOB5 S 1 CLAMSHELL", "GPIOB5 S 0 CLAMSHELL", "GPIOB9 S 1 EARPHONE_DET",
          "CKEN0 PWM0 off", "CKEN1 PWM1 on"}},
    };
    // The third case does not touch bank B's mask or ICKEN and still expects the CLAMSHELL and
    // CKEN0 lines, so both masks must be clear when it begins. Keep this in mind when reordering
    // or adding cases.
    for (const Case& c : cases) {
        // Each case starts the handheld anew so that the scenario's changes, timed from 100 to
        // 900, happen again during its own watch.
        start("universal", "asic3-855.json");
        // The pin names come from the table of the detected machine, so with another type every
        // later comparison would fail for a misleading reason. ASSERT stops the test here instead.
        ASSERT_EQ(machineIdentity.detectedMachineType, 855u);
        // A SET that succeeds prints nothing, so an unexpected line here means that the mask was
        // refused.
        for (const std::string& line : c.setup)
            EXPECT_EQ(run(line), Lines{}) << line;
        EXPECT_EQ(run("WASIC3GPIO 2"), c.console) << c.setup.size();
        EXPECT_EQ(logLines(), c.log) << c.setup.size();
    }
}

// The blueangel (detected 766): its EGPIO word is CKEN itself, so a CKEN
// change is reported twice, masked by IEGPIO and by ICKEN apart.
TEST_F(Asic3Watch, CkenTwiceOnA766) {
    // Bits 1, 2 and 3 of the shared word are set one after the other, and the two masks below each
    // hide a different one of them.
    start("blueangel", "asic3-766.json");
    ASSERT_EQ(machineIdentity.detectedMachineType, 766u);
    // This hides bit 2 from the EGPIO report only, so CKEN2 is still printed. The hidden change
    // still moves the remembered word on: EGPIO1 ends at 159c3, yet the EGPIO3 line starts from
    // 159c7.
    EXPECT_EQ(run("SET IEGPIO 2 1"), Lines{});
    // The opposite case: bit 3 is hidden from the CKEN report, and its step from 159c7 to 159cf
    // appears as EGPIO3 alone.
    EXPECT_EQ(run("SET ICKEN 3 1"), Lines{});
    EXPECT_EQ(run("WASIC3GPIO 1"),
              (Lines{"EGPIO1 S 1 159c1 159c3 100", "CKEN1 PWM1 on", "CKEN2 AC97 on",
                     "EGPIO3 S 1 159c7 159cf 300", "GPIOA10 S 1  400", "GPIOA15 S 1 ? 500"}));
    EXPECT_EQ(logLines(), (Lines{"EGPIO1 S 1 159c1 159c3", "CKEN1 PWM1 on", "CKEN2 AC97 on",
                                 "EGPIO3 S 1 159c7 159cf", "GPIOA10 S 1 ", "GPIOA15 S 1 ?"}));
}

// A board wired with a bus shift of 2: bank B's levels at +0x130 and its
// directions at +0x104; the hw6515 (detected 1003) names no pins.
TEST_F(Asic3Watch, BusShiftTwo) {
    // The lambda edits the profile before the start, which changes the wiring of the simulated
    // chip but not the program's own setting.
    start("hw6515", "asic3-shift2.json", [](nlohmann::json& p) { p["asic3"]["busShift"] = 2; });
    ASSERT_EQ(machineIdentity.detectedMachineType, 1003u);
    // The watch has to be told the same shift as the profile, or it would look for the registers
    // at the wrong offsets.
    EXPECT_EQ(run("SET ASIC3BUSSHIFT 2"), Lines{});
    // Words c0 and c8 differ by 8, which is bit 3, hence GPIOB3. Its direction line carries no
    // time and is absent from the log below.
    EXPECT_EQ(run("WASIC3GPIO 1"), (Lines{"GPIOB4 S 1 ? 100", "GPIOB3 D I c0 c8"}));
    EXPECT_EQ(logLines(), Lines{"GPIOB4 S 1 ?"});
}

// The shift scales the whole register offset, block start included: RESP7 is at 81a with a shift
// of one and at twice that, 1034, with two. One scenario serves both runs, because its changes at
// 100 and 200 show up only with the first layout and the one at 300 only with the second.
TEST_F(Asic3Watch, SdRegistersWithBusShiftOneAndTwo) {
    start("hw6515", "sd.json");
    // The watched registers are listed once, before any change, and their offsets have gaps, such
    // as 802 and 808. Padding is part of the comparison: the base is filled with a space instead
    // of a leading zero, and names are right-aligned.
    EXPECT_EQ(run("WASIC3SD 1"), (Lines{
                                     "SDregs 0x c000000 800              CMD",
                                     "SDregs 0x c000000 804             ARG0",
                                     "SDregs 0x c000000 806             ARG1",
                                     "SDregs 0x c000000 80c            RESP0",
                                     "SDregs 0x c000000 80e            RESP1",
                                     "SDregs 0x c000000 810            RESP2",
                                     "SDregs 0x c000000 812            RESP3",
                                     "SDregs 0x c000000 814            RESP4",
                                     "SDregs 0x c000000 816            RESP5",
                                     "SDregs 0x c000000 818            RESP6",
                                     "SDregs 0x c000000 81a            RESP7",
                                     "SD 1234 00            RESP0 100",
                                     "SD ab 00            RESP7 200",
                                 }));
    // A second start replays the scenario from its beginning, so the change at 300 falls within
    // the new watch.
    start("hw6515", "sd.json");
    EXPECT_EQ(run("SET ASIC3BUSSHIFT 2"), Lines{});
    EXPECT_EQ(run("WASIC3SD 1"), (Lines{
                                     "SDregs 0x c000000 1000              CMD",
                                     "SDregs 0x c000000 1008             ARG0",
                                     "SDregs 0x c000000 100c             ARG1",
                                     "SDregs 0x c000000 1018            RESP0",
                                     "SDregs 0x c000000 101c            RESP1",
                                     "SDregs 0x c000000 1020            RESP2",
                                     "SDregs 0x c000000 1024            RESP3",
                                     "SDregs 0x c000000 1028            RESP4",
                                     "SDregs 0x c000000 102c            RESP5",
                                     "SDregs 0x c000000 1030            RESP6",
                                     "SDregs 0x c000000 1034            RESP7",
                                     "SD 07 00            RESP7 300",
                                 }));
    // Register changes of the SD watch go to the console only, unlike the pin level changes of
    // WASIC3GPIO.
    EXPECT_EQ(logLines(), Lines{});
}

TEST_F(Asic3Watch, SdioRegisters) {
    start("hw6515", "sd.json");
    // The list is not sorted by address: LED at 93e comes before HINFO at 93a. A change line ends
    // with the register's name and the time.
    EXPECT_EQ(run("WASIC3SDIO 1"), (Lines{
                                       "SDIOregs 0x c000000 900              CMD",
                                       "SDIOregs 0x c000000 902             PSEL",
                                       "SDIOregs 0x c000000 904             ARG0",
                                       "SDIOregs 0x c000000 906             ARG1",
                                       "SDIOregs 0x c000000 90a             NBLK",
                                       "SDIOregs 0x c000000 90c            RESP0",
                                       "SDIOregs 0x c000000 90e            RESP1",
                                       "SDIOregs 0x c000000 910            RESP2",
                                       "SDIOregs 0x c000000 912            RESP3",
                                       "SDIOregs 0x c000000 914            RESP4",
                                       "SDIOregs 0x c000000 916            RESP5",
                                       "SDIOregs 0x c000000 918            RESP6",
                                       "SDIOregs 0x c000000 91a            RESP7",
                                       "SDIOregs 0x c000000 93e              LED",
                                       "SDIOregs 0x c000000 93a            HINFO",
                                       "SDIO 01 00              LED 400",
                                   }));
}

TEST_F(Asic3Watch, NoChipIsOneErrorAndNoRead) {
    start("generic-pxa270");
    // WASIC3SD and WASIC3SDIO both name ASIC3SDIOBASE, since they share that setting. A period of
    // 601 gets the same alert as a period of 1.
    struct Case {
        const char* command;
        const char* alert;
    } cases[] = {
        {"WASIC3GPIO 1", "[Error] line 7: ASIC3GPIOBASE is 0: no ASIC3 to watch on this handheld"},
        {"WASIC3GPIO 601",
         "[Error] line 7: ASIC3GPIOBASE is 0: no ASIC3 to watch on this handheld"},
        {"WASIC3SD 1", "[Error] line 7: ASIC3SDIOBASE is 0: no ASIC3 to watch on this handheld"},
        {"WASIC3SDIO 1", "[Error] line 7: ASIC3SDIOBASE is 0: no ASIC3 to watch on this handheld"},
    };
    for (const Case& c : cases) {
        // The tick count must be the same before and after, which shows that the command gave up
        // before waiting out any of its period.
        const DWORD before = GetTickCount();
        EXPECT_EQ(run(c.command), Lines{c.alert}) << c.command;
        EXPECT_EQ(GetTickCount(), before) << c.command;
    }
    // A base typed where nothing answers: the address is named.
    EXPECT_EQ(run("SET ASIC3GPIOBASE 0x30000000"), Lines{});
    // A base other than 0 passes the first check, so the failure now comes from mapping the
    // address.
    EXPECT_EQ(run("WASIC3GPIO 1"), Lines{"[Error] line 7: Cannot map physical address 30000000"});
    // The missing period is reported ahead of the base: nothing here has set ASIC3SDIOBASE, yet
    // the SD and SDIO watches complain about the argument.
    for (const char* command : {"WASIC3GPIO", "WASIC3SD", "WASIC3SDIO"})
        EXPECT_EQ(run(command), Lines{"[Error] line 7: Expected <seconds>"}) << command;
}

} // namespace
