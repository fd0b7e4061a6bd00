// PXA25x / PXA26x overview: clock frequencies from CCCR's ratio fields, the
// main LCD registers, the clock enables with that generation's unit names,
// the I2S port and the two PWM units.
#include <cstdint>

#include "dumpers/hw_dumpers.h"
#include "memory/coproc.h"
#include "platform/devmem.h"
#include "platform/regs/clocks.h"
#include "platform/regs/lcd.h"
#include "platform/regs/pwm.h"

namespace {

using pxa::CCCR, pxa::CKEN, pxa::LCCR0, pxa::LCCR3;
constexpr uint32_t crystalHz = 3686400;

// Ratios indexed by the CCCR fields L (bits 4..0), M (bits 6..5) and
// N (bits 9..7, twice the turbo multiplier).
constexpr uint8_t memoryRatio[32] = {0, 27, 32, 36, 40, 45};
// In all three tables a 0 marks a field value without a ratio. It makes the frequencies derived
// from it print as 0.
constexpr uint8_t runRatio[4] = {0, 1, 2, 4};
// Doubled so that a multiplier of 1.5 stays an integer: field value 3 gives 3, halved again after
// the multiplication.
constexpr uint8_t turboRatio2[8] = {0, 0, 2, 3, 4, 0, 6, 0};

// A frequency rounded to 10 kHz: megahertz and hundredths.
struct rounded {
    uint32_t whole, hundredths;
};
rounded roundMhz(uint32_t f) {
    // Half of 10 kHz is added before the split so that a carry reaches the megahertz: 199996000
    // becomes 200001000 and prints as 200.00, not 199.100.
    const uint32_t g = f + 5000;
    return {g / 1000000, (g % 1000000) / 10000};
}

} // namespace

int32_t dumpPxa26x(dumpPrinter printer, void* stream, const uint32_t* args) {
    if (const uint32_t cccr = mapBlock(printer, stream, "CCCR", CCCR)) {
        const uint32_t v = dev::read32(cccr);
        const uint32_t l = memoryRatio[v & 0x1F];
        const uint32_t m = runRatio[(v >> 5) & 3];
        const uint32_t n2 = turboRatio2[(v >> 7) & 7];
        // Each clock builds on the one before. With CCCR = 0x1C1 the fields are L = 1, M = 2 and N
        // = 3: memory 27 * 3686400 = 99532800, run twice that, 199065600, and turbo (3 *
        // 199065600) >> 1 = 298598400. The largest product the tables allow, 45 * 4 * 6 times the
        // crystal, still fits in 32 bits.
        const uint32_t mem = crystalHz * l;
        const uint32_t run = m * mem;
        const uint32_t turbo = (n2 * run) >> 1;
        const bool turboActive = cp14_6() & 1;

        const rounded rm = roundMhz(mem), rr = roundMhz(run), rt = roundMhz(turbo);
        printer(stream, "Memory clock: %d.%02dMHz (*%d)\n", rm.whole, rm.hundredths, l);
        printer(stream, "Run Mode clock: %d.%02dMHz (*%d)\n", rr.whole, rr.hundredths, m);
        // The doubled ratio is split back into a decimal: 3 prints as 1.5, 4 as 2.0.
        printer(stream, "Turbo Mode clock: %d.%02dMHz (*%d.%d, %sactive)\n", rt.whole,
                rt.hundredths, n2 >> 1, (n2 & 1) * 5, turboActive ? "" : "in");
        // This figure is cut off, not rounded like the lines above: 99532800 gives 9953.
        printer(stream, "(mem,lcd)clk_frequency_10khz: %d \n",
                crystalHz * memoryRatio[dev::read32(cccr) & 0x1F] / 10000);
    }

    const uint32_t lccr0 = mapBlock(printer, stream, "LCCR0", LCCR0);
    const uint32_t lccr3 = mapBlock(printer, stream, "LCCR3", LCCR3);
    // The summary needs both registers, so if either is unmapped neither is printed.
    if (lccr0 && lccr3) {
        printer(stream, "pxa26x: lccr0=0x%8.8x lccr3=0x%8.8x pcd=%d\n", dev::read32(lccr0),
                dev::read32(lccr3), dev::read32(lccr3) & 0xFF);
        printReg(printer, stream, "lccr0", lccr0, "0");
        printReg(printer, stream, "lccr3", lccr3, "0");
    }

    if (const uint32_t cken = mapBlock(printer, stream, "CKEN", CKEN)) {
        printReg(printer, stream, "CKEN", cken, "0");
        printCkenUnits(printer, stream, cken, CkenNames::Pxa26x);
    }

    dumpPxa27xI2s(printer, stream, args);

    // Index i pairs these offsets with names[i] below, so both must keep the same order.
    static constexpr uint32_t unitRegs[3] = {pxa::pwm::PWM_CTRL, pxa::pwm::PWM_PWDUTY,
                                             pxa::pwm::PWM_PERVAL};
    static constexpr struct {
        uint32_t base;
        const char* names[3];
    } pwms[] = {
        {pxa::PWM0_BASE, {"PWM_CTRL0", "PWM_PWDUTY0", "PWM_PERVAL0"}},
        {pxa::PWM1_BASE, {"PWM_CTRL1", "PWM_PWDUTY1", "PWM_PERVAL1"}},
    };
    for (const auto& p : pwms) {
        // Each unit is mapped once, at its base, and names[0] stands for the unit in a failure
        // message. A failed unit does not stop the next one.
        const uint32_t va = mapBlock(printer, stream, p.names[0], p.base);
        if (!va) continue;
        for (uint32_t i = 0; i < 3; i++)
            printReg(printer, stream, p.names[i], va + unitRegs[i], "0");
    }
    return 1;
}
