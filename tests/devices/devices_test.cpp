// TSTGSM on handhelds with and without the modem's serial port and radio
// interface driver; NLEDON, NLEDOFF, NLEDBLINK and PWRBKL with the
// handheld's own lines.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "devices/gsm.h"
#include "sim/os/devicefiles.h"
#include "sim/os/kernel.h"
#include "tests/support/help_text.h"
#include "tests/support/services_fixture.h"

namespace servicestest {
namespace {

using Devices = ServicesTest;

// The console shows a text with a line end of its own as that line and an
// empty one.
const Lines openAndClose = {"test gsm:", "GsmDevice::open : OK",  "", "rildevice open OK",
                            "",          "GsmDevice::close : OK", ""};

// The port is inspected after the command has ended: portState still reports the settings once
// TSTGSM has closed its handle.
TEST_F(Devices, GsmPortConfiguredFieldByField) {
    // Compared again at the end, so a kernel handle left open shows even if it is not one on a
    // device file.
    const size_t handles = kernel().openHandleCount();
    EXPECT_EQ(run("TSTGSM"), openAndClose);
    auto port = machine().deviceFiles().portState("COM6:");
    ASSERT_TRUE(port);
    const DCB& dcb = port->dcb;
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.fParity, 0u);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fAbortOnError, 0u);
    // What was not named keeps the driver's value.
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fDtrControl, 1u);
    EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
    EXPECT_EQ(dcb.XonLim, 512);
    EXPECT_EQ(dcb.XoffLim, 128);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    // In Win32 a read's total limit is the multiplier times the bytes asked for, plus the
    // constant: 10 bytes give 20 * 10 + 2000 = 2200 ms. For a 10-byte write the same sum is 20 *
    // 10 + 20000 = 20200 ms.
    EXPECT_EQ(port->timeouts.ReadIntervalTimeout, 100u);
    EXPECT_EQ(port->timeouts.ReadTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(port->timeouts.ReadTotalTimeoutConstant, 2000u);
    EXPECT_EQ(port->timeouts.WriteTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(port->timeouts.WriteTotalTimeoutConstant, 20000u);
    EXPECT_EQ(port->eventMask, EV_RXCHAR);
    EXPECT_TRUE(port->dtr);
    EXPECT_TRUE(port->rts);
    EXPECT_EQ(port->purges, 1u);
    EXPECT_EQ(machine().deviceFiles().openCount(), 0u);
    EXPECT_EQ(kernel().openHandleCount(), handles);
}

// The first open fails, so the command does not get as far as the radio interface driver, but the
// close step still runs and reports OK with nothing to close.
TEST_F(Devices, GsmWithoutThePort) {
    start("generic-pxa270");
    EXPECT_EQ(run("TSTGSM"),
              (Lines{"test gsm:", "err: CreateFile('COM6:')", "GsmDevice::close : OK", ""}));
    EXPECT_EQ(machine().deviceFiles().openCount(), 0u);
}

TEST_F(Devices, GsmWithoutTheRadioInterface) {
    start(patched("hw6515", {{"deviceFiles", {"COM1:", "COM6:", "BKL1:"}}}));
    EXPECT_EQ(run("TSTGSM"), (Lines{"test gsm:", "GsmDevice::open : OK", "",
                                    "err: CreateFile('RIL1:')", "GsmDevice::close : OK", ""}));
    // Failing at the second open does not undo the port's setup, yet the port's handle is closed
    // again.
    EXPECT_EQ(machine().deviceFiles().portState("COM6:")->dcb.BaudRate, 115200u);
    EXPECT_EQ(machine().deviceFiles().openCount(), 0u);
}

// A port someone else holds without sharing cannot be opened.
TEST_F(Devices, GsmPortInUse) {
    HANDLE other =
        CreateFileW(u"COM6:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(run("TSTGSM"),
              (Lines{"test gsm:", "err: CreateFile('COM6:')", "GsmDevice::close : OK", ""}));
    // The one open left is this test's own handle: the failed command neither leaked one nor
    // closed one it did not own.
    EXPECT_EQ(machine().deviceFiles().openCount("COM6:"), 1u);
    EXPECT_TRUE(CloseHandle(other));
    EXPECT_EQ(machine().deviceFiles().openCount(), 0u);
}

// A failure while both are open (here: the console output itself throws)
// still closes both handles on the way out.
TEST_F(Devices, GsmClosesOnAnException) {
    // Static so that the hook lambda can use it without a capture. It is reset on the next line
    // because a static keeps its value if the test is repeated in one process.
    static bool thrown;
    thrown = false;
    outputHook = [](const char16_t* text, const char16_t* caption) {
        const std::u16string t = text;
        // Throws once, on the text printed when both devices are open. Later texts are recorded,
        // so the close line and the alert can still be checked.
        if (!thrown && t == u"rildevice open OK\n") {
            thrown = true;
            throw std::runtime_error("console gone");
        }
        memtest::record(text, caption);
    };
    executeLine("TSTGSM", 7);
    outputHook = memtest::record;
    EXPECT_TRUE(thrown);
    EXPECT_EQ(machine().deviceFiles().openCount(), 0u);
    // The close line stands before the alert: the handles are closed while the exception unwinds,
    // ahead of the code that reports it. The driver's OK line is missing because the hook threw
    // before recording it.
    EXPECT_EQ(memtest::console().take(),
              (Lines{"test gsm:", "GsmDevice::open : OK", "", "GsmDevice::close : OK", "",
                     "[Error] line 7: Command failed: console gone"}));
}

TEST_F(Devices, GsmDeviceOpensAndClosesTwice) {
    GsmDevice gsm;
    EXPECT_TRUE(gsm.open());
    EXPECT_EQ(machine().deviceFiles().openCount(), 2u);
    EXPECT_TRUE(gsm.close());
    EXPECT_EQ(machine().deviceFiles().openCount(), 0u);
    // A second close with nothing open must still return true.
    EXPECT_TRUE(gsm.close());
    memtest::console().take();
}

// The rows build on each other: LED 1 is switched on by the first, off by the third and off again
// by the fourth, so their order matters.
TEST_F(Devices, NotificationLeds) {
    const struct {
        const char* line;
        Lines devices;
        int32_t mode; // of the LED afterwards
        uint32_t led;
    } cases[] = {
        {"NLEDON 1", {"[led] LED 1 (vibrator) on"}, 1, 1},
        {"NLEDBLINK 0", {"[led] LED 0 (notification) blinking"}, 2, 0},
        {"NLEDOFF 1", {"[led] LED 1 (vibrator) off"}, 0, 1},
        // Already off: the driver is called anyway.
        {"NLEDOFF 1", {"[led] LED 1 (vibrator) off"}, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), Lines{}) << c.line;
        EXPECT_EQ(takeDeviceLines(), c.devices) << c.line;
        const auto leds = machine().deviceFiles().leds();
        EXPECT_EQ(leds[c.led].settings.OffOnBlink, c.mode) << c.line;
        // Both times are 0 for NLEDBLINK too: the command gives the LED a mode but no blink
        // timing.
        EXPECT_EQ(leds[c.led].settings.TotalCycleTime, 0) << c.line;
        EXPECT_EQ(leds[c.led].settings.OnTime, 0) << c.line;
    }
    // An LED the handheld does not have: nothing reported, nothing changes.
    EXPECT_EQ(run("NLEDON 7"), Lines{});
    EXPECT_EQ(takeDeviceLines(), Lines{});
}

TEST_F(Devices, ArgumentAlerts) {
    const struct {
        const char* line;
        const char* alert;
    } cases[] = {
        {"NLEDON", "[Error] line 7: Expected <lednum>"},
        {"NLEDOFF", "[Error] line 7: Expected <lednum>"},
        {"NLEDBLINK +", "[Error] line 7: Expected <lednum>"},
        {"PWRBKL", "[Error] line 7: Expected <seconds>"},
    };
    for (const auto& c : cases) {
        const Lines out = run(c.line);
        // Calling back() on an empty vector is undefined, so a missing alert has to end the test
        // here.
        ASSERT_FALSE(out.empty()) << c.line;
        EXPECT_EQ(out.back(), c.alert) << c.line;
        EXPECT_EQ(takeDeviceLines(), Lines{}) << c.line;
    }
}

TEST_F(Devices, HelpLines) {
    const Lines help = run("HELP");
    EXPECT_EQ(help, helptext::commandSummary);
}

TEST_F(Devices, BacklightHeldAndReleased) {
    const uint32_t before = GetTickCount();
    EXPECT_EQ(run("PWRBKL 3"), Lines{});
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000AC0
    // the difference is 0xBC0, or 3008 ms.
    EXPECT_GE(GetTickCount() - before, 3000u);
    EXPECT_EQ(takeDeviceLines(),
              (Lines{"[power] BKL1: held at D0 (full power)", "[power] BKL1: released"}));
    EXPECT_TRUE(machine().deviceFiles().powerRequirements().empty());
    // Zero seconds is a valid argument: the requirement is still set and released once.
    EXPECT_EQ(run("PWRBKL 0"), Lines{});
    EXPECT_EQ(takeDeviceLines(),
              (Lines{"[power] BKL1: held at D0 (full power)", "[power] BKL1: released"}));
    EXPECT_EQ(takeLog(), Lines{});
}

TEST_F(Devices, BacklightWithoutDriver) {
    start(patched("hw6515", {{"deviceFiles", {"COM1:"}}}));
    // The failure text goes to both the console and the log, and since nothing was held there is
    // no release line either.
    EXPECT_EQ(run("PWRBKL 1"), Lines{"SetPowerRequirement(D0)"});
    EXPECT_EQ(takeLog(), Lines{"SetPowerRequirement(D0)"});
    EXPECT_EQ(takeDeviceLines(), Lines{});
}

} // namespace
} // namespace servicestest
