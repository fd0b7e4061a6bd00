// PXA27x clock frequencies, the LCD controller decoding and the device
// overview.
#include "dumpers/hw_dumpers.h"
#include "tests/dumpers/dumper_fixture.h"

namespace dumptest {
namespace {

// Checks three dumps that build on each other: the clock figures, the field-by-field LCD decoding
// and the device overview, which joins them with the other peripheral sections. The clock cases
// each start a patched handheld, while the other tests use the default one. Register lines are
// built with bits() from values read over the bus, and the decoded words are spelled out. The
// overview is put together from the output of the single dumpers, so their registers must hold
// still between the runs.
constexpr uint32_t CCCR = 0x41300000, CCSR = 0x4130000C;
constexpr uint32_t LCCR0 = 0x44000000, LCCR1 = 0x44000004, LCCR2 = 0x44000008, LCCR3 = 0x4400000C,
                   LCCR4 = 0x44000010;

using Pxa27xClock = DumperTest;

// Packs the run ratio L from bit 0 and twice the turbo ratio from bit 7, above fixed high bits. A
// ratio of 1.5 is passed as n2 = 3, so ccsr(16, 3) is 0x30000190.
uint32_t ccsr(uint32_t l, uint32_t n2) {
    return 0x30000000 | n2 << 7 | l;
}

// The run clock is 13 MHz times L, and turbo is that times 2N / 2. Memory and LCD have their own
// dividers, chosen by L: 17 gives 221 / 2 = 110.50 MHz and 221 / 4 = 55.25 MHz. The system bus
// runs at half the run clock, or at all of it with clkcfg bit 3 set. The pixel clock is a period
// in picoseconds, 2 * pcd * 1000000 divided by the LCD clock in whole MHz: 16000000 / 55 = 290909.
// With L 0 it is 0, with no division by zero.
TEST_F(Pxa27xClock, Frequencies) {
    const struct {
        const char* what;
        uint32_t ccsr, cccr, clkcfg, pcd;
        Lines lines;
    } cases[] = {
        {"L 16, 2N 2",
         ccsr(16, 2),
         0,
         0,
         8,
         {"Run Mode clock: 208.00MHz (*16)", "Turbo Mode clock: 208.00MHz (*1.0, inactive)",
          "Memory clock: 104.00MHz (/2)", "System bus clock: 104.00MHz ",
          "memclk_frequency_10khz: 10400 ", "lcdlck_frequency_10khz: 10400 ",
          "lcdlck_pixclock: 153846 pcd=8"}},
        {"L 8: memory divider 1, LCD divider 2",
         ccsr(8, 2),
         0,
         0,
         4,
         {"Run Mode clock: 104.00MHz (*8)", "Turbo Mode clock: 104.00MHz (*1.0, inactive)",
          "Memory clock: 104.00MHz (/1)", "System bus clock: 52.00MHz ",
          "memclk_frequency_10khz: 10400 ", "lcdlck_frequency_10khz: 5200 ",
          "lcdlck_pixclock: 153846 pcd=4"}},
        {"L 17: memory divider 2, LCD divider 4",
         ccsr(17, 2),
         0,
         0,
         8,
         {"Run Mode clock: 221.00MHz (*17)", "Turbo Mode clock: 221.00MHz (*1.0, inactive)",
          "Memory clock: 110.50MHz (/2)", "System bus clock: 110.50MHz ",
          "memclk_frequency_10khz: 11050 ", "lcdlck_frequency_10khz: 5525 ",
          "lcdlck_pixclock: 290909 pcd=8"}},
        {"L 31: memory divider 4",
         ccsr(31, 2),
         0,
         0,
         1,
         {"Run Mode clock: 403.00MHz (*31)", "Turbo Mode clock: 403.00MHz (*1.0, inactive)",
          "Memory clock: 100.75MHz (/4)", "System bus clock: 201.50MHz ",
          "memclk_frequency_10khz: 10075 ", "lcdlck_frequency_10khz: 10075 ",
          "lcdlck_pixclock: 20000 pcd=1"}},
        {"2N 3, turbo active",
         ccsr(16, 3),
         0,
         0x2,
         8,
         {"Run Mode clock: 208.00MHz (*16)", "Turbo Mode clock: 312.00MHz (*1.5, active)",
          "Memory clock: 104.00MHz (/2)", "System bus clock: 104.00MHz ",
          "memclk_frequency_10khz: 10400 ", "lcdlck_frequency_10khz: 10400 ",
          "lcdlck_pixclock: 153846 pcd=8"}},
        {"fast bus",
         ccsr(16, 2),
         0,
         0x8,
         8,
         {"Run Mode clock: 208.00MHz (*16)", "Turbo Mode clock: 208.00MHz (*1.0, inactive)",
          "Memory clock: 104.00MHz (/2)", "System bus clock: 208.00MHz ",
          "memclk_frequency_10khz: 10400 ", "lcdlck_frequency_10khz: 10400 ",
          "lcdlck_pixclock: 153846 pcd=8"}},
        {"fast bus, memory at the bus clock",
         ccsr(16, 4),
         1u << 25,
         0xB,
         8,
         {"Run Mode clock: 208.00MHz (*16)", "Turbo Mode clock: 416.00MHz (*2.0, active)",
          "Memory clock: 208.00MHz (/2)", "System bus clock: 208.00MHz ",
          "memclk_frequency_10khz: 20800 ", "lcdlck_frequency_10khz: 10400 ",
          "lcdlck_pixclock: 153846 pcd=8"}},
        {"memory at the bus clock, half-rate bus",
         ccsr(16, 2),
         1u << 25,
         0,
         8,
         {"Run Mode clock: 208.00MHz (*16)", "Turbo Mode clock: 208.00MHz (*1.0, inactive)",
          "Memory clock: 104.00MHz (/2)", "System bus clock: 104.00MHz ",
          "memclk_frequency_10khz: 10400 ", "lcdlck_frequency_10khz: 10400 ",
          "lcdlck_pixclock: 153846 pcd=8"}},
        {"L 0",
         ccsr(0, 2),
         0,
         0,
         8,
         {"Run Mode clock: 0.00MHz (*0)", "Turbo Mode clock: 0.00MHz (*1.0, inactive)",
          "Memory clock: 0.00MHz (/1)", "System bus clock: 0.00MHz ", "memclk_frequency_10khz: 0 ",
          "lcdlck_frequency_10khz: 0 ", "lcdlck_pixclock: 0 pcd=8"}},
    };
    for (const auto& c : cases) {
        start(patchedProfile("hw6515", {{"cp14", {{"cclkcfg", c.clkcfg}}}}));
        bus().write32(CCSR, c.ccsr);
        // The low bits of CCCR are the same in each case while the expected clocks vary, so the
        // ratios have to come from CCSR. Bit 25 makes memory follow the bus clock: with the fast
        // bus the memory clock rises to 208 MHz, although the divider is still printed as /2.
        bus().write32(CCCR, c.cccr | 0x210);
        // Replaces just the pixel clock divisor in the low byte and keeps the rest of the
        // profile's LCCR3.
        bus().write32(LCCR3, (bus().read32(LCCR3) & ~0xFFu) | c.pcd);
        EXPECT_EQ(slice(run("DUMP PXA27xCLOCK"), 0, 7), c.lines) << c.what;
    }
}

// The values are chosen so that neighbouring fields differ. In LCCR1 the low ten bits are 0xEF =
// 239, printed as 240 pixels, because all four of its fields are stored less one. In LCCR2 that
// holds for the lines (239, shown as 240) and the pulse width (3, shown as 4), but the two frame
// waits are printed as stored, 3 and 4. The depth in LCCR3 is a power of two: a field of 4 gives
// 16 bits per pixel.
TEST_F(Pxa27xClock, LcdControllerFields) {
    bus().write32(LCCR0, 0x00000787);
    bus().write32(LCCR1, 0x0F070CEF);
    bus().write32(LCCR2, 0x04030CEF);
    bus().write32(LCCR3, 0x0CD51208);
    bus().write32(LCCR4, 0x00000000);
    const uint32_t r0 = bus().read32(LCCR0), r3 = bus().read32(LCCR3), r4 = bus().read32(LCCR4);
    // The words expected below fit these exact values, so the test stops here if the simulated
    // controller did not keep the bits written.
    ASSERT_EQ(r0, 0x00000787u);
    ASSERT_EQ(r3, 0x0CD51208u);
    const Lines decoded = {
        "pxa27x: lccr0=0x" + memtest::hex(r0) + " lccr3=0x" + memtest::hex(r3) + " lccr4=0x" +
            memtest::hex(r4),
        bits("LCCR0", r0, "0"),
        "  - ENB: LCD controller enabled",
        "  - CMS:  LCCR0_Mono selected",
        "  - SDS:  LCCR0_Dual -panel display selected",
        "  - PAS: LCCR0_Act display selected",
        "  - DPD: double pixel data mode",
        "  - DIS: LCD controller has been disabled",
        "  - QDM: LCD quick disable mask",
        bits("LCCR1", bus().read32(LCCR1), "0"),
        "  - PPL: Pixels per line:                          240 (=.xres)",
        "  - HSW: Horizontal sync pulse width:              4 (=.hsync_len)",
        "  - ELW: End of line clock wait count:             8 (=.right_margin)",
        "  - BLW: Beginning of line pixel clock wait count: 16 (=.left_margin)",
        "",
        bits("LCCR2", bus().read32(LCCR2), "0"),
        "  - LPP: Lines per panel:                          240 (=.yres)",
        "  - VSW: Vertical sync pulse width                 4 (=.vsync_len)",
        "  - EFW: End of frame line clock wait count:       3 (=.lower_margin)",
        "  - BFW: Beginning of frame line clock wait count: 4 (=.upper_margin)",
        "",
        bits("LCCR3", r3, "0"),
        "  - PCD: Pixel clock divisor:                      8",
        "  - ACB: AC pin bias frequency:          LCCR3_Acb(18)",
        "  - API: AC pin transitions per interrupt:         5",
        "  - VSP: L_FCLK is active- low",
        "  - HSP: L_LCLK is active- high",
        "  - PCP: Data is driven to LCD on LCCR3_PixFlEdg edge of L_PCLK",
        "  - OEP: L_BIAS is active- low",
        "  - BPP: Bits per Pixel: 16 (=.bpp)",
        "  - DPC: L_PCLK is driven at LCCR3_DPC PCD frequency",
        "",
        bits("LCCR4", r4, "0"),
    };
    const Lines out = run("DUMP PXA27xLCCR");
    // After the decoded part come seven frame branch registers and two lines for each of seven DMA
    // channels, 21 in all.
    ASSERT_EQ(out.size(), decoded.size() + 7 + 14);
    EXPECT_EQ(slice(out, 0, decoded.size()), decoded);
    const Lines frames = slice(out, decoded.size(), 21);
    const char* fbr[] = {"FBR0", "FBR1", "FBR2", "FBR3", "FBR4", "FBR5", "FBR6"};
    // The last two do not follow on from the first five: they are at 0x110 and 0x114, not 0x34 and
    // 0x38.
    const uint32_t fbrPa[] = {0x44000020, 0x44000024, 0x44000028, 0x4400002C,
                              0x44000030, 0x44000110, 0x44000114};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(frames[size_t(i)], bits(fbr[i], bus().read32(fbrPa[i]), "0"));
    for (uint32_t i = 0; i < 7; i++) {
        // The channels are 16 bytes apart and each gives a dst line, then a src line: channel 2
        // has frames[11] and frames[12], from 0x44000220 and 0x44000224.
        EXPECT_EQ(frames[7 + 2 * i], bits("LCD DMA dst", bus().read32(0x44000200 + 16 * i), "0"));
        EXPECT_EQ(frames[8 + 2 * i], bits("LCD DMA src", bus().read32(0x44000204 + 16 * i), "0"));
    }

    // Clear bits: the other words, and no DPD / DIS / QDM lines.
    bus().write32(LCCR0, 0);
    bus().write32(LCCR3, 0x00000002);
    const Lines clear = run("DUMP PXA27xLCCR");
    // The three lines that go with set bits are gone, which moves the lines after them up by
    // three. The LCCR3 fields therefore start at 19 here, and at 22 in the first dump.
    ASSERT_EQ(clear.size(), out.size() - 3);
    EXPECT_EQ(slice(clear, 2, 4),
              (Lines{"  - ENB: LCD controller disabled", "  - CMS:  LCCR0_Color selected",
                     "  - SDS:  LCCR0_Sngl -panel display selected",
                     "  - PAS: LCCR0_Pas display selected"}));
    EXPECT_EQ(slice(clear, 19, 9),
              (Lines{"  - PCD: Pixel clock divisor:                      2",
                     "  - ACB: AC pin bias frequency:          LCCR3_Acb(0)",
                     "  - API: AC pin transitions per interrupt:         0",
                     "  - VSP: L_FCLK is active- high", "  - HSP: L_LCLK is active- high",
                     "  - PCP: Data is driven to LCD on LCCR3_PixRsEdg edge of L_PCLK",
                     "  - OEP: L_BIAS is active- high", "  - BPP: Bits per Pixel: 1 (=.bpp)",
                     "  - DPC: L_PCLK is driven at normal PCD frequency"}));
    // HSP alone.
    bus().write32(LCCR3, 1u << 21);
    EXPECT_EQ(run("DUMP PXA27xLCCR")[23], "  - HSP: L_LCLK is active- low");
}

// Builds the expected overview in the order in which the sections are printed, as the comparison
// at the end covers the whole dump. Each single dumper runs after the overview was taken, so one
// that left a register changed would show up as a difference in a later section.
TEST_F(Pxa27xClock, DeviceOverviewSections) {
    const Lines out = run("DUMP PXA27x");
    // Both names give the whole overview. That is why the clock test cuts off the first seven
    // lines.
    EXPECT_EQ(run("DUMP PXA27xCLOCK"), out);
    const Lines clock = slice(out, 0, 7);
    const uint32_t r0 = bus().read32(LCCR0), r3 = bus().read32(LCCR3), r4 = bus().read32(LCCR4);
    const Lines lcd = {"pxa27x: lccr0=0x" + memtest::hex(r0) + " lccr3=0x" + memtest::hex(r3) +
                           " lccr4=0x" + memtest::hex(r4),
                       bits("lccr0", r0, "0"), bits("lccr3", r3, "0"), bits("lccr4", r4, "0")};
    EXPECT_EQ(slice(out, 7, 4), lcd);
    Lines expected = clock;
    expected.insert(expected.end(), lcd.begin(), lcd.end());
    const Lines lccr = run("DUMP PXA27xLCCR");
    // The overview leaves out the decoded LCD fields but keeps the frame and DMA lines, which are
    // the last 21 of the full LCD dump.
    const Lines frames = slice(lccr, lccr.size() - 21, 21);
    expected.insert(expected.end(), frames.begin(), frames.end());
    for (const char* section : {"PXA27xCKEN", "PXA27xI2S", "PXA27xPWM", "PXA27xSERIAL"}) {
        const Lines s = run(std::string("DUMP ") + section);
        expected.insert(expected.end(), s.begin(), s.end());
    }
    // The brief USB section: the host part of the full form, then four
    // UDC lines and eight UP2OCR lines.
    const Lines usb = run("DUMP PXA27xUSB");
    // The sum spells out the parts of the full form. The host part is 9 + 2 + 21 = 32 lines, the
    // number copied from its start below.
    ASSERT_EQ(usb.size(), 9 + 2 + 21 + 11 + 11 + 1u);
    expected.insert(expected.end(), usb.begin(), usb.begin() + 32);
    // The register lines follow the values read, but the words after them are fixed, so they hold
    // only for the state in which the profile starts these two registers.
    const uint32_t udccr = bus().read32(0x40600000), up2ocr = bus().read32(0x40600020);
    expected.push_back(bits("UDCCR", udccr, "0"));
    expected.insert(expected.end(),
                    {"  UDC control :  OTG enable no", "  UDC control :  remote wakeup no",
                     "  UDC control :  active no", "  UDC control :  enabled no"});
    expected.push_back(bits("UP2OCR", up2ocr, "0"));
    expected.insert(expected.end(), {"  UP2OCR output : host controller transceiver  off",
                                     "  UP2OCR output : signals                      device"});
    // The rest is word for word the end of the full form, up to and including its last line,
    // UP3OCR.
    expected.insert(expected.end(), usb.end() - 7, usb.end());
    const Lines dma = run("DUMP PXA27xDMA");
    expected.insert(expected.end(), dma.begin(), dma.end());
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace dumptest
