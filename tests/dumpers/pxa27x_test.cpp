// PXA27x peripheral dumpers: clock enables, I2S, SSP, PWM, serial ports,
// DMA, power manager and memory controller; the dumper table as HELP DUMP
// lists it; blocks that cannot be mapped.
#include <cstring>

#include "dumpers/hw_dumpers.h"
#include "script/tables.h"
#include "tests/dumpers/dumper_fixture.h"
#include "tests/support/help_text.h"

namespace dumptest {
namespace {

using Pxa27x = DumperTest;

// Sets registers of the simulated chip, runs one dumper and compares its lines, mostly as a whole
// so that order and number count as well. Register rows are built with the fixture's bits(), and
// plain listings are driven from a table of names and addresses. Later tests look past the text:
// at the UART line control registers, which the serial dumper has to switch for a while and then
// restore, at the dumper table, at output to a file, and at a handheld that lacks one of the
// blocks.
TEST_F(Pxa27x, ClockEnables) {
    bus().write32(0x41300004, 0x00400001);
    const Lines expected = {
        bits("CKEN", 0x00400001, "0"),          "  - PWM0  :                      on",
        "  - PWM1  :                      off", "  - AC97  :                      off",
        "  - SSP2  :                      off", "  - SSP3  :                      off",
        "  - STUART:                      off", "  - FFUART:                      off",
        "  - BTUART:                      off", "  - I2S   :                      off",
        "  - OSTIM :                      off", "  - USBH  :                      off",
        "  - USBC  :                      off", "  - MMC   :                      off",
        "  - ICP   :                      off", "  - I2C   :                      off",
        "  - PWI2C :                      off", "  - LCD   :                      off",
        "  - MSL   :                      off", "  - USIM  :                      off",
        "  - KEYB  :                      off", "  - SRAM  :                      off",
        "  - MSTICK:                      off", "  - MEMCLK:                      on",
        "  - SSP1  :                      off", "  - QCIF  :                      off",
    };
    // Ties bits() to a literal line. The other tests build their expected rows with it, so a slip
    // in the helper would otherwise look like a fault in the dumpers.
    EXPECT_EQ(expected[0],
              "  CKEN     : 0x00400001 = 00000000 01000000 00000000 00000001  (Page 0)");
    EXPECT_EQ(run("DUMP PXA27xCKEN"), expected);
}

// Bit 0 of SACR0 switches the unit on and bit 2 selects input; bit 0 of SACR1 selects the MSB
// format. The second half clears them and expects the same six lines with the opposite words.
TEST_F(Pxa27x, I2s) {
    bus().write32(0x40400000, 0x00000005); // enabled, input
    bus().write32(0x40400004, 0x00000001); // MSB-justified
    bus().write32(0x40400060, 0x0000000C);
    EXPECT_EQ(run("DUMP PXA27xI2S"), (Lines{
                                         bits("SACR0", 0x05, "723"),
                                         "  - SACR0  :                      on",
                                         "  - SACR0  :                      input",
                                         bits("SACR1", 0x01, "723"),
                                         "  - SACR1  :                      MSB",
                                         bits("SADIV", 0x0C, "723"),
                                     }));
    bus().write32(0x40400000, 0);
    bus().write32(0x40400004, 0);
    const Lines out = run("DUMP PXA27xI2S");
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[1], "  - SACR0  :                      off");
    EXPECT_EQ(out[2], "  - SACR0  :                      output");
    EXPECT_EQ(out[4], "  - SACR1  :                      I2S");
}

// The order in each table is the order of printing, which is not that of the addresses: PSPR at
// 0x08 comes after PSLR at 0x34, and channel 2 of the PWM, 0x10 above channel 0, comes after
// channel 1. The two leading blanks in the PWM_CTRL names belong to the output and bring them to
// the width of the longer names.
TEST_F(Pxa27x, RegisterListings) {
    const struct {
        const char* dumper;
        const char* page;
        std::vector<std::pair<const char*, uint32_t>> regs;
    } cases[] = {
        {"PXA27xSSP",
         "xxx",
         {{"SSCR0_P1", 0x41000000},
          {"SSCR1_P1", 0x41000004},
          {"SSCR0_P2", 0x41700000},
          {"SSCR1_P2", 0x41700004},
          {"SSCR0_P3", 0x41900000},
          {"SSCR1_P3", 0x41900004}}},
        {"PXA27xPWM",
         "0",
         {{"  PWM_CTRL0", 0x40B00000},
          {"PWM_PWDUTY0", 0x40B00004},
          {"PWM_PERVAL0", 0x40B00008},
          {"  PWM_CTRL1", 0x40C00000},
          {"PWM_PWDUTY1", 0x40C00004},
          {"PWM_PERVAL1", 0x40C00008},
          {"  PWM_CTRL2", 0x40B00010},
          {"PWM_PWDUTY2", 0x40B00014},
          {"PWM_PERVAL2", 0x40B00018},
          {"  PWM_CTRL3", 0x40C00010},
          {"PWM_PWDUTY3", 0x40C00014},
          {"PWM_PERVAL3", 0x40C00018}}},
        {"PXA27xPOWER",
         "0",
         {{"PWER", 0x40F0000C},
          {"PRER", 0x40F00010},
          {"PFER", 0x40F00014},
          {"PEDR", 0x40F00018},
          {"PCFR", 0x40F0001C},
          {"PSLR", 0x40F00034},
          {"PSPR", 0x40F00008},
          {"PSTR", 0x40F00038},
          {"PVCR", 0x40F00040},
          {"PGSR0", 0x40F00020},
          {"PGSR1", 0x40F00024},
          {"PGSR2", 0x40F00028},
          {"PGSR3", 0x40F0002C}}},
        {"PXA2xxMEMCTL",
         "xxx",
         {{"MDCNFG", 0x48000000},
          {"MDREFR", 0x48000004},
          {"MSC0", 0x48000008},
          {"MSC1", 0x4800000C},
          {"MSC2", 0x48000010},
          {"MECR", 0x48000014}}},
    };
    for (const auto& c : cases) {
        Lines expected;
        for (const auto& [name, pa] : c.regs)
            expected.push_back(bits(name, bus().read32(pa), c.page));
        EXPECT_EQ(run(std::string("DUMP ") + c.dumper), expected) << c.dumper;
    }
    // A value of the power manager's sleep states shows where it belongs.
    bus().write32(0x40F00024, 0x80000001);
    // PGSR1 is the eleventh row of the power listing, so it has index 10. The expected line is
    // written out in full, and its set bits 31 and 0 show that the most significant bit comes
    // first.
    EXPECT_EQ(run("DUMP PXA27xPOWER")[10],
              "  PGSR1    : 0x80000001 = 10000000 00000000 00000000 00000001  (Page 0)");
}

// Programs a UART's divisor through its divisor latch and leaves the line
// control register at lcr.
void programUart(sim::Bus& bus, uint32_t base, uint32_t divisor, uint32_t lcr) {
    // Bit 7 of the line control register, the divisor latch access bit, turns offsets 0 and 4 into
    // the low and high divisor bytes. It has to be set before the two writes, which would
    // otherwise reach the ordinary registers at those offsets.
    bus.write32(base + 0x0C, lcr | 0x80);
    bus.write32(base + 0x00, divisor & 0xFF);
    bus.write32(base + 0x04, divisor >> 8);
    // Clears bit 7 whatever the caller passed, so an lcr of 0x83 ends up as 0x03.
    bus.write32(base + 0x0C, lcr & ~0x80u);
}

// The rates are 921600 divided by the divisor: 96 gives 9600 and 8 gives 115200. The divisor
// 0x0101 needs both latch bytes, 1 * 256 + 1 = 257, and shows that the result is cut off, since
// 921600 / 257 is about 3585.99. The three ports have different line settings, so one restored
// with another's value would be noticed.
TEST_F(Pxa27x, SerialDivisorsAndBaudRates) {
    programUart(bus(), 0x40700000, 96, 0x1B); // STUART 9600 8E1
    programUart(bus(), 0x40200000, 8, 0x03);  // BTUART 115200 8N1
    programUart(bus(), 0x40100000, 0x0101, 0x47);
    // Bit 1 is the transmitter and leaves the receiver in UART mode, so the two infrared lines
    // must differ.
    bus().write32(0x40700020, 0x00000002); // STUART transmitter in SIR mode

    EXPECT_EQ(run("DUMP PXA27xSERIAL"), (Lines{
                                            bits("STISR", 2, "0"),
                                            "  STUART IR  :                rxd   UART",
                                            "  STUART IR  :                txd   SIR",
                                            bits("STDLL", 96, "0"),
                                            bits("STDLH", 0, "0"),
                                            "  STUART    :                div   96 9600",
                                            bits("BTDLL", 8, "0"),
                                            bits("BTDLH", 0, "0"),
                                            "  BTUART    :                div   8 115200",
                                            bits("FFDLL", 1, "0"),
                                            bits("FFDLH", 1, "0"),
                                            "  FFUART    :                div   257 3585",
                                        }));
    // The access bit is cleared again; every other bit is as it was.
    EXPECT_EQ(bus().read32(0x4070000C), 0x1Bu);
    EXPECT_EQ(bus().read32(0x4020000C), 0x03u);
    EXPECT_EQ(bus().read32(0x4010000C), 0x47u);
}

TEST_F(Pxa27x, SerialZeroDivisor) {
    programUart(bus(), 0x40100000, 0, 0x83); // left with the access bit set
    const Lines out = run("DUMP PXA27xSERIAL");
    ASSERT_EQ(out.size(), 12u);
    // A divisor of 0 is reported with rate 0 instead of being divided by. The FFUART line is the
    // last of the twelve.
    EXPECT_EQ(out[11], "  FFUART    :                div   0 0");
    EXPECT_EQ(bus().read32(0x4010000C), 0x03u);
}

// Fills in the highest channel and one in the middle, so that a wrong step between channels shows.
// Descriptor, source and destination are 16 bytes apart per channel from 0x40000200, but the
// status words are 4 bytes apart from 0x40000000: channel 31 has its descriptor at 0x400003F0 and
// its status at 0x4000007C.
TEST_F(Pxa27x, DmaChannels) {
    bus().write32(0x40000200 + 16 * 31, 0xA0001230);
    bus().write32(0x40000204 + 16 * 31, 0xA0004560);
    bus().write32(0x40000208 + 16 * 31, 0x40100000);
    bus().write32(0x40000200 + 16 * 7, 0xA0000010);
    const Lines out = run("DUMP PXA27xDMA");
    ASSERT_EQ(out.size(), 160u);
    for (uint32_t c = 0; c < 32; c++) {
        char line[4][64];
        snprintf(line[0], 64, "chan: %3u desc: 0x%08x", c, bus().read32(0x40000200 + 16 * c));
        snprintf(line[1], 64, "chan: %3u src : 0x%08x", c, bus().read32(0x40000204 + 16 * c));
        snprintf(line[2], 64, "chan: %3u dst : 0x%08x", c, bus().read32(0x40000208 + 16 * c));
        snprintf(line[3], 64, "dma status: channel=%02u 0x%08x", c,
                 bus().read32(0x40000000 + 4 * c));
        // Each channel takes five lines, so channel c starts at 5 * c and the 32 channels make up
        // the 160. The status line pads the channel number with a zero, the others with blanks.
        EXPECT_EQ(slice(out, 5 * c, 5), (Lines{"-----", line[0], line[1], line[2], line[3]})) << c;
    }
    EXPECT_EQ(out[5 * 31 + 1], "chan:  31 desc: 0xa0001230");
    EXPECT_EQ(out[5 * 31 + 3], "chan:  31 dst : 0x40100000");
    EXPECT_EQ(out[5 * 7 + 1], "chan:   7 desc: 0xa0000010");
    EXPECT_EQ(out[4], "dma status: channel=00 0x" + memtest::hex(bus().read32(0x40000000)));
}

TEST_F(Pxa27x, HelpDumpListsTheTableInOrder) {
    const Lines& expected = helptext::dumperRows;
    const Lines out = run("HELP DUMP");
    // More lines may follow the table in the help text, so only the first rows are compared.
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(slice(out, 0, expected.size()), expected);
    // Aliases share their routine.
    auto row = [](const char* name) {
        // Looks for the exact name, case included, and gives the first match or null.
        for (size_t i = 0; i < dumperTable.size(); i++)
            if (std::strcmp(dumperTable[i].name, name) == 0) return &dumperTable[i];
        // The cast gives this return the same type as the one in the loop, which a lambda without
        // a declared return type requires.
        return static_cast<const dumperEntry*>(nullptr);
    };
    // Stops the test on a missing name before the comparisons below use the pointers.
    ASSERT_TRUE(row("GPIO") && row("PXA27xGPIO") && row("PXA27x") && row("PXA27xCLOCK"));
    EXPECT_EQ(row("GPIO")->routine, row("PXA27xGPIO")->routine);
    EXPECT_EQ(row("PXA27x")->routine, row("PXA27xCLOCK")->routine);
}

// The file has to hold what the console shows, each line closed by a single line feed, and the run
// that writes it prints nothing.
TEST_F(Pxa27x, DumpToAFile) {
    EXPECT_EQ(run("DUMP PXA27xCKEN \"cken.txt\""), Lines{});
    const Lines console = run("DUMP PXA27xCKEN");
    std::string expected;
    for (const std::string& l : console)
        expected += l + "\n";
    EXPECT_EQ(readFile("cken.txt"), expected);
}

// The failed mapping costs one message in place of the 32 host lines, and the dump then goes on
// with the device side: 1 + 11 + 11 + 1 = 24 lines, with UDCCR straight after the message and
// UP3OCR at the end.
TEST_F(Pxa27x, BlockThatCannotBeMapped) {
    // The handheld with the older processor has no USB host controller.
    start("blueangel");
    const Lines out = run("DUMP PXA27xUSB");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "USB host: cannot map physical address 4c000000");
    ASSERT_EQ(out.size(), 1u + 11 + 11 + 1);
    EXPECT_EQ(out[1], bits("UDCCR", bus().read32(0x40600000), "0"));
    EXPECT_EQ(out.back(), bits("UP3OCR", bus().read32(0x40600024), "0"));
}

} // namespace
} // namespace dumptest
