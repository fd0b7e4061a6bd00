// WGPIO, WPXA27xGPIO and WPXA26xGPIO driven by scenarios on the fast clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/harness/scenario.h"
#include "sim/hw/clock.h"
#include "sim/hw/devices.h"
#include "tests/watch/watch_fixture.h"
#include "watch/gpio_watch.h"

namespace {

using watchtest::Lines;
using watchtest::WatchTest;

// The scenarios' stand-in for a second command thread: a driver access at
// this pc clears bit `bit` of IGPIO word `word` at its virtual time.
constexpr uint32_t kClearMaskPc = 0x8007E570;

void clearMaskAt(sim::Handheld& m, unsigned word, unsigned bit) {
    m.scenario().setDriverAccessHandler([word, bit](sim::Scenario::DriverAccess& a) {
        if (a.pc == kClearMaskPc) const_cast<uint32_t*>(wordsVar("IGPIO"))[word] &= ~(1u << bit);
        return false;
    });
}

class GpioWatch : public WatchTest {};

TEST_F(GpioWatch, LevelChangesInOrderWithIgnoredPinsAndTheLastGpio) {
    start("hw6515", "wgpio.json");
    clearMaskAt(machine(), 1, 8); // GPIO 40 watched again from 350 ms on
    EXPECT_EQ(run("SET IGPIO 40 1"), Lines{});
    // 100 ms: GPIO 5 and 3 in one pass, reported in ascending order; 200 ms:
    // GPIO 7 up and down between two samples, no line; 300 ms: GPIO 40,
    // ignored; 400 ms: GPIO 41 of the same bank, reported alone (the
    // snapshot holds GPIO 40's new level); 500 ms: GPIO 40 no longer
    // ignored; 600 ms: GPIO 120, the last one reported.
    const Lines expected = {
        "GPLR[3] changed to 1",  "GPLR[5] changed to 1",   "GPLR[41] changed to 1",
        "GPLR[40] changed to 0", "GPLR[120] changed to 1", "GPLR[3] changed to 0",
    };
    EXPECT_EQ(run("WGPIO 1"), expected);
    EXPECT_EQ(logLines(), expected);
}

TEST_F(GpioWatch, Pxa27xDirectionsAndAlternateFunctions) {
    start("hw6515", "wpxa27x.json");
    // 100 ms: GPIO 5 an output; 200 and 300 ms: its function 1, then 2;
    // 400 ms: GPIO 83 and 84 to function 3, only 83 reported; 500 ms: a
    // level; 600 ms: level, direction and function in one pass, in that
    // order; 700 ms: GPIO 96 and 120 outputs (bank 3 at its own address).
    const Lines expected = {
        "GPDR[5] changed to 1",   "GAFR[5] changed to 1", "GAFR[5] changed to 2",
        "GAFR[83] changed to 3",  "GPLR[3] changed to 1", "GPLR[4] changed to 1",
        "GPDR[6] changed to 1",   "GAFR[4] changed to 2", "GPDR[96] changed to 1",
        "GPDR[120] changed to 1",
    };
    EXPECT_EQ(run("WPXA27xGPIO 1"), expected);
    EXPECT_EQ(logLines(), expected);
}

TEST_F(GpioWatch, Pxa26xBanksUpToGpio84) {
    start("blueangel", "wpxa26x.json");
    // 100 ms: GPIO 84, the last pin, goes high; 200 ms: its function 3
    // (reported: the PXA26x has it); 300 ms: it becomes an output, so its
    // level follows the output latch (low) before the direction line.
    const Lines expected = {
        "GPLR[84] changed to 1", "GAFR[84] changed to 3", "GPLR[84] changed to 0",
        "GPDR[84] changed to 1", "GPLR[2] changed to 1",
    };
    EXPECT_EQ(run("WPXA26xGPIO 1"), expected);
    EXPECT_EQ(logLines(), expected);
}

TEST_F(GpioWatch, QuietPeriodsAndTheLimit) {
    start("hw6515");
    EXPECT_EQ(run("WGPIO 0"), Lines{});
    EXPECT_EQ(run("WPXA27xGPIO 0"), Lines{});
    const DWORD before = GetTickCount();
    EXPECT_EQ(run("WGPIO 601"), Lines{"[Warning] Number of seconds trimmed to 600"});
    EXPECT_GE(GetTickCount() - before, 600u * 838u);
    EXPECT_LE(GetTickCount() - before, 601u * 839u + 2);
    EXPECT_EQ(logLines(), Lines{});
    for (const char* command : {"WGPIO", "WPXA27xGPIO", "WPXA26xGPIO +"})
        EXPECT_EQ(run(command), Lines{"[Error] line 7: Expected <seconds>"}) << command;
}

// On the real clock a watch takes its period of real time, one pass a tick:
// a period of 0 ends when the clock moves to its next unit, within 0.84 s.
TEST_F(GpioWatch, RealClockPacesThePasses) {
    start("hw6515", {}, {}, sim::ClockMode::Real);
    const auto before = std::chrono::steady_clock::now();
    const DWORD ticks = GetTickCount();
    EXPECT_EQ(run("WPXA27xGPIO 0"), Lines{});
    const auto real = std::chrono::steady_clock::now() - before;
    EXPECT_LE(GetTickCount() - ticks, 840u + 50u);
    EXPECT_LE(real, std::chrono::milliseconds(840 + 500)); // generous: the host may be busy
}

// The bank loop itself: changed bits in ascending order, the ignore mask,
// and the last GPIO (bank 3 bits 25..31 are GPIO 121..127, which the
// simulated GPIO block cannot even show).
TEST(GpioWatchBanks, ChangedBitsUpToTheLastGpio) {
    struct Case {
        unsigned bank;
        uint32_t old, now, ignore, lastGpio;
        std::vector<std::pair<uint32_t, uint32_t>> reported;
    } cases[] = {
        {0, 0x00000000, 0x00000028, 0, 120, {{3, 1}, {5, 1}}},
        {0, 0x00000028, 0x00000020, 0, 120, {{3, 0}}},
        {1, 0x00000000, 0x00000300, 0x00000100, 120, {{41, 1}}},
        {3, 0x00000000, 0xFF000000, 0, 120, {{120, 1}}},
        {3, 0xFF000001, 0x00000000, 0, 120, {{96, 0}, {120, 0}}},
        {2, 0x00000000, 0x00300000, 0, 84, {{84, 1}}},
        {0, 0x12345678, 0x12345678, 0, 120, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, uint32_t>> reported;
        bankChanges(c.bank, c.old, c.now, c.ignore, c.lastGpio,
                    [&](uint32_t gpio, uint32_t bit) { reported.emplace_back(gpio, bit); });
        EXPECT_EQ(reported, c.reported) << c.bank << " " << c.old << " " << c.now;
    }
}

TEST(GpioWatchBanks, AlternateFunctionFieldsUpToTheLastGpio) {
    std::vector<std::pair<uint32_t, uint32_t>> reported;
    auto record = [&](uint32_t gpio, uint32_t f) { reported.emplace_back(gpio, f); };
    altFunctionChanges(0, 0x00000400, 0x00000800, 83, record); // GPIO 5: 1 -> 2
    altFunctionChanges(5, 0x00000000, 0xFFFFFFFF, 83, record); // GPIO 80..95: 80..83 only
    altFunctionChanges(5, 0x00000000, 0x00000300, 84, record); // GPIO 84 on the PXA26x
    EXPECT_EQ(reported, (std::vector<std::pair<uint32_t, uint32_t>>{
                            {5, 2}, {80, 3}, {81, 3}, {82, 3}, {83, 3}, {84, 3}}));
}

} // namespace

namespace {

// Waits up to five seconds of real time for the transcript to hold line;
// everything taken meanwhile is appended to seen.
bool waitForLine(const std::string& line, Lines& seen) {
    for (int i = 0; i < 500; ++i) {
        for (const std::string& l : watchtest::transcript().take())
            seen.push_back(l);
        for (const std::string& l : seen)
            if (l == line) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Another command thread (the remote console, here the test's thread)
// changes IGPIO while a watch runs on the real clock: the command is not held
// up by the watch, and the watch's next pass uses the new mask.
TEST_F(GpioWatch, SetIgpioFromAnotherThreadTakesEffectDuringTheWatch) {
    start("hw6515", {}, {}, sim::ClockMode::Real);
    auto pin = [this](unsigned gpio, bool level) {
        std::lock_guard<std::recursive_mutex> lock(machine().machineLock());
        machine().devices().setPin(gpio, level);
    };
    std::atomic<bool> done{false};
    std::thread watch([&] {
        executeLine("WGPIO 20", 3);
        done = true;
    });
    struct EndWatch {
        sim::Handheld& machine;
        std::thread& watch;
        ~EndWatch() {
            // Twenty units of the handheld's time pass: the watch ends.
            machine.clock().advanceNs(21ull * 838860800);
            watch.join();
        }
    } endWatch{machine(), watch};

    // Once GPIO 5 is seen to move, the watch has its first snapshot.
    Lines seen;
    bool level = false;
    for (int i = 0; i < 100 && seen.empty(); ++i) {
        pin(5, level = !level);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = watchtest::transcript().take();
    }
    ASSERT_FALSE(seen.empty());
    pin(5, false);
    seen.clear();

    pin(3, true);
    ASSERT_TRUE(waitForLine("GPLR[3] changed to 1", seen)) << ::testing::PrintToString(seen);
    executeLine("SET IGPIO 3 1", 9); // returns while the watch runs
    EXPECT_FALSE(done);
    pin(3, false); // ignored from now on
    pin(4, true);
    ASSERT_TRUE(waitForLine("GPLR[4] changed to 1", seen)) << ::testing::PrintToString(seen);
    Lines relevant;
    for (const std::string& l : seen)
        if (l.rfind("GPLR[5]", 0) != 0) relevant.push_back(l);
    EXPECT_EQ(relevant, (Lines{"GPLR[3] changed to 1", "GPLR[4] changed to 1"}));
}

} // namespace
