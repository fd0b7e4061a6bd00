// PXA26x overview: clock frequencies from the CCCR ratio tables, LCD,
// clock enables, I2S and PWM registers.
#include "dumpers/hw_dumpers.h"
#include "tests/dumpers/dumper_fixture.h"

namespace dumptest {
namespace {

// Checks the PXA26x overview in two steps: first the four clock lines over a range of ratio
// settings, then the complete dump in one fixed state. Both start the blueangel handheld in place
// of the default one and write registers only after that, so that the values land in the machine
// being dumped. Sections that have a dumper of their own are taken from its output, the others are
// spelled out.
constexpr uint32_t CCCR = 0x41300000, CKEN = 0x41300004;

using Pxa26x = DumperTest;

// Packs the three ratio indexes: l from bit 0, m from bit 5, n from bit 7. cccr(1, 2, 2) is 0x141.
uint32_t cccr(uint32_t l, uint32_t m, uint32_t n) {
    return n << 7 | m << 5 | l;
}

TEST_F(Pxa26x, ClockFrequencies) {
    const struct {
        const char* what;
        uint32_t cccr, cclkcfg;
        Lines lines;
    } cases[] = {
        {"99.5 / 199.1 MHz",
         cccr(1, 2, 2),
         1,
         {"Memory clock: 99.53MHz (*27)", "Run Mode clock: 199.07MHz (*2)",
          "Turbo Mode clock: 199.07MHz (*1.0, active)", "(mem,lcd)clk_frequency_10khz: 9953 "}},
        {"turbo x3",
         cccr(1, 2, 6),
         0,
         {"Memory clock: 99.53MHz (*27)", "Run Mode clock: 199.07MHz (*2)",
          "Turbo Mode clock: 597.20MHz (*3.0, inactive)", "(mem,lcd)clk_frequency_10khz: 9953 "}},
        {"turbo x1.5, run x4",
         cccr(5, 3, 3),
         1,
         {"Memory clock: 165.89MHz (*45)", "Run Mode clock: 663.55MHz (*4)",
          "Turbo Mode clock: 995.33MHz (*1.5, active)", "(mem,lcd)clk_frequency_10khz: 16588 "}},
        {"L index 0",
         cccr(0, 1, 2),
         1,
         {"Memory clock: 0.00MHz (*0)", "Run Mode clock: 0.00MHz (*1)",
          "Turbo Mode clock: 0.00MHz (*1.0, active)", "(mem,lcd)clk_frequency_10khz: 0 "}},
        {"L index 6",
         cccr(6, 1, 2),
         0,
         {"Memory clock: 0.00MHz (*0)", "Run Mode clock: 0.00MHz (*1)",
          "Turbo Mode clock: 0.00MHz (*1.0, inactive)", "(mem,lcd)clk_frequency_10khz: 0 "}},
        {"M index 0, N index 0",
         cccr(2, 0, 0),
         0,
         {"Memory clock: 117.96MHz (*32)", "Run Mode clock: 0.00MHz (*0)",
          "Turbo Mode clock: 0.00MHz (*0.0, inactive)", "(mem,lcd)clk_frequency_10khz: 11796 "}},
    };
    for (const auto& c : cases) {
        // The turbo state comes from a coprocessor register, which a bus write does not reach, so
        // each case starts a handheld from its own patched profile.
        start(patchedProfile("blueangel", {{"cp14", {{"cclkcfg", c.cclkcfg}}}}));
        bus().write32(CCCR, c.cccr);
        EXPECT_EQ(slice(run("DUMP PXA26x"), 0, 4), c.lines) << c.what;
    }
}

TEST_F(Pxa26x, WholeOverview) {
    start("blueangel");
    bus().write32(CCCR, cccr(1, 2, 2));
    bus().write32(CKEN, 0x00010110); // HWUART, I2S, LCD
    bus().write32(0x4400000C, 0x04000010);
    // Read back instead of set, so the expected lines follow whatever the profile starts with.
    const uint32_t lccr0 = bus().read32(0x44000000);
    Lines expected = {
        "Memory clock: 99.53MHz (*27)",
        "Run Mode clock: 199.07MHz (*2)",
        "Turbo Mode clock: 199.07MHz (*1.0, active)",
        "(mem,lcd)clk_frequency_10khz: 9953 ",
        "pxa26x: lccr0=0x" + memtest::hex(lccr0) + " lccr3=0x04000010 pcd=16",
        bits("lccr0", lccr0, "0"),
        bits("lccr3", 0x04000010, "0"),
        bits("CKEN", 0x00010110, "0"),
        "  - PWM0  :                      off",
        "  - PWM1  :                      off",
        "  - AC97  :                      off",
        "  - SSP   :                      off",
        "  - HWUART:                      on",
        "  - STUART:                      off",
        "  - FFUART:                      off",
        "  - BTUART:                      off",
        "  - I2S   :                      on",
        "  - NSSP  :                      off",
        "  - ASSP  :                      off",
        "  - USBC  :                      off",
        "  - MMC   :                      off",
        "  - ICP   :                      off",
        "  - I2C   :                      off",
        "  - LCD   :                      on",
    };
    const Lines i2s = run("DUMP PXA27xI2S");
    ASSERT_EQ(i2s.size(), 6u);
    expected.insert(expected.end(), i2s.begin(), i2s.end());
    const char* pwm[] = {"PWM_CTRL0", "PWM_PWDUTY0", "PWM_PERVAL0",
                         "PWM_CTRL1", "PWM_PWDUTY1", "PWM_PERVAL1"};
    const uint32_t pwmPa[] = {0x40B00000, 0x40B00004, 0x40B00008,
                              0x40C00000, 0x40C00004, 0x40C00008};
    // These names are longer than the eight columns bits() pads to, so the colons of these rows do
    // not line up.
    for (int i = 0; i < 6; i++)
        expected.push_back(bits(pwm[i], bus().read32(pwmPa[i]), "0"));
    EXPECT_EQ(run("DUMP PXA26x"), expected);
}

} // namespace
} // namespace dumptest
