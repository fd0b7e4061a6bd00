// PXA27x clock frequencies (from CCSR, CCCR and CLKCFG), the LCD
// controller's configuration decoded in frame buffer timing terms, and the
// device overview that strings the peripheral sections together.
#include <cstddef>
#include <cstdint>

#include "dumpers/hw_dumpers.h"
#include "memory/coproc.h"
#include "platform/devmem.h"
#include "platform/regs/clocks.h"
#include "platform/regs/lcd.h"

namespace {

using pxa::CCCR, pxa::CCSR, pxa::LCD_BASE;
// Offsets in the LCD controller's block.
using pxa::lcd::FBR, pxa::lcd::FDADR, pxa::lcd::FSADR, pxa::lcd::LCCR0, pxa::lcd::LCCR1,
    pxa::lcd::LCCR2, pxa::lcd::LCCR3, pxa::lcd::LCCR4;
// Each frequency in pxa27xClockInfo is derived from this value, so they are nominal, not measured.
constexpr uint32_t crystalHz = 13000000;

// Yields 0 for a zero divisor. The pixel clock line needs this: with L = 0 the LCD clock is 0, and
// so is its megahertz count.
uint32_t quotient(uint32_t a, uint32_t b) {
    return b ? a / b : 0;
}

uint32_t mhz(uint32_t f) {
    return f / 1000000;
}
// Cuts off instead of rounding. The run, turbo, bus and memory clocks are multiples of a quarter
// megahertz, so two decimals show them exactly.
uint32_t centiMhz(uint32_t f) {
    return (f % 1000000) / 10000;
}

// One line of a decoded register: format prints the field of width bits
// from bit low, plus bias.
struct fieldLine {
    // Must hold exactly one integer conversion, because printFieldLines passes a single value.
    const char* format;
    unsigned low, width;
    // For fields that store a count less one: a bias of 1 turns a stored 319 into 320 pixels.
    // Fields that hold the count itself use 0.
    uint32_t bias;
};

// The lines in order, the register read anew for each.
template <size_t N>
void printFieldLines(dumpPrinter printer, void* stream, uint32_t va, const fieldLine (&lines)[N]) {
    // The array is taken by reference, so its length comes from the type and no count has to be
    // kept in step with the table.
    for (const fieldLine& l : lines)
        printer(stream, l.format, regField(va, l.low, l.width) + l.bias);
}

// "pxa27x: lccr0=... lccr3=... lccr4=..." with the three registers read now.
void printLccrSummary(dumpPrinter printer, void* stream, uint32_t lcd) {
    printer(stream, "pxa27x: lccr0=0x%8.8x lccr3=0x%8.8x lccr4=0x%8.8x\n", dev::read32(lcd + LCCR0),
            dev::read32(lcd + LCCR3), dev::read32(lcd + LCCR4));
}

} // namespace

void pxa27xClockInfo(dumpPrinter printer, void* stream) {
    const uint32_t ccsr = mapBlock(printer, stream, "CCSR", CCSR);
    const uint32_t cccr = mapBlock(printer, stream, "CCCR", CCCR);
    // Here lcd is the address of LCCR3 itself, while in the other functions of this file it is the
    // base of the LCD block.
    const uint32_t lcd = mapBlock(printer, stream, "LCCR3", pxa::LCCR3);
    // Tested after all three mappings, so each unreachable register is reported. The clocks depend
    // on one another, so nothing is printed from a partial set.
    if (!ccsr || !cccr || !lcd) return;

    // Both ratios come from CCSR; CCCR supplies just bit 25. n2 is twice the turbo multiplier, so
    // 5 means 2.5.
    const uint32_t l = regField(ccsr, 0, 5);
    const uint32_t n2 = regField(ccsr, 7, 4);
    const bool a = regBit(cccr, 25);
    const uint32_t clkcfg = cp14_6();
    const bool turboActive = (clkcfg >> 1) & 1;
    const bool fastBus = (clkcfg >> 3) & 1;

    // With L = 16 and n2 = 5, run is 208 MHz and turbo (208 * 5) / 2 = 520 MHz. The product is
    // formed before halving and must fit in 32 bits; for L = 31 it does up to n2 = 10.
    const uint32_t run = crystalHz * l;
    const uint32_t turbo = (run * n2) >> 1;
    // Higher run clocks get a larger divider. For L = 16 it is 2, so memory runs at 104 MHz when a
    // is clear.
    const uint32_t memdiv = l <= 10 ? 1 : l <= 20 ? 2 : 4;
    const uint32_t bus = fastBus ? run : run >> 1;
    // With a set, memory follows the bus and memdiv plays no part in the frequency: L = 16 gives
    // 208 MHz with the fast bus and 104 without.
    const uint32_t mem = a ? bus : run / memdiv;
    // The steps lie lower than those for memory, so the two dividers can differ: L = 8 gives
    // memdiv 1 but lcddiv 2.
    const uint32_t lcddiv = l <= 7 ? 1 : l <= 16 ? 2 : 4;
    const uint32_t lcdClock = run / lcddiv;
    const uint32_t pcd = regField(lcd, 0, 8);

    printer(stream, "Run Mode clock: %d.%02dMHz (*%d)\n", mhz(run), centiMhz(run), l);
    printer(stream, "Turbo Mode clock: %d.%02dMHz (*%d.%d, %sactive)\n", mhz(turbo),
            centiMhz(turbo), n2 >> 1, (n2 & 1) * 5, turboActive ? "" : "in");
    printer(stream, "Memory clock: %d.%02dMHz (/%d)\n", mhz(mem), centiMhz(mem), memdiv);
    printer(stream, "System bus clock: %d.%02dMHz \n", mhz(bus), centiMhz(bus));
    printer(stream, "memclk_frequency_10khz: %d \n", mem / 10000);
    printer(stream, "lcdlck_frequency_10khz: %d \n", lcdClock / 10000);
    // The result is the length of 2 * pcd LCD clocks in picoseconds. For pcd = 4 at 104 MHz it is
    // 8000000 / 104 = 76923. The largest pcd, 255, keeps the product at 510000000, within 32 bits.
    printer(stream, "lcdlck_pixclock: %d pcd=%d\n", quotient(pcd * 2000000, lcdClock / 1000000),
            pcd);
}

void dumpLcdFrameRegs(dumpPrinter printer, void* stream) {
    const uint32_t lcd = mapBlock(printer, stream, "LCD", LCD_BASE);
    if (!lcd) return;
    static const char* const fbrLow[] = {"FBR0", "FBR1", "FBR2", "FBR3", "FBR4"};
    for (uint32_t i = 0; i < 5; i++)
        printReg(printer, stream, fbrLow[i], lcd + FBR(i), "0");
    printReg(printer, stream, "FBR5", lcd + FBR(5), "0");
    printReg(printer, stream, "FBR6", lcd + FBR(6), "0");
    // The labels carry no channel number, so a reader can tell the seven pairs apart just by their
    // order, channel 0 first.
    for (uint32_t i = 0; i < 7; i++) {
        printReg(printer, stream, "LCD DMA dst", lcd + FDADR(i), "0");
        printReg(printer, stream, "LCD DMA src", lcd + FSADR(i), "0");
    }
}

int32_t dumpPxa27xLccr(dumpPrinter printer, void* stream, const uint32_t*) {
    const uint32_t lcd = mapBlock(printer, stream, "LCD", LCD_BASE);
    if (!lcd) return 1;
    // The block is mapped once and the registers are reached by offset, so a single test covers
    // them all.
    const uint32_t r0 = lcd + LCCR0, r1 = lcd + LCCR1, r2 = lcd + LCCR2, r3 = lcd + LCCR3;

    printLccrSummary(printer, stream, lcd);

    printReg(printer, stream, "LCCR0", r0, "0");
    // Each decoded line reads the register anew. If the controller changes state during the dump,
    // a line can disagree with the bits printed above it.
    printer(stream, "  - ENB: LCD controller %hs\n", regBit(r0, 0) ? "enabled" : "disabled");
    printer(stream, "  - CMS:  %hs selected\n", regBit(r0, 1) ? "LCCR0_Mono" : "LCCR0_Color");
    printer(stream, "  - SDS:  %hs -panel display selected\n",
            regBit(r0, 2) ? "LCCR0_Dual" : "LCCR0_Sngl");
    printer(stream, "  - PAS: %hs display selected\n", regBit(r0, 7) ? "LCCR0_Act" : "LCCR0_Pas");
    if (regBit(r0, 8)) printer(stream, "  - DPD: double pixel data mode\n");
    if (regBit(r0, 9)) printer(stream, "  - DIS: LCD controller has been disabled\n");
    if (regBit(r0, 10)) printer(stream, "  - QDM: LCD quick disable mask\n");

    // LCCR1 and LCCR2 in frame buffer timing terms: each field plus its bias.
    static constexpr fieldLine lccr1[] = {
        {"  - PPL: Pixels per line:                          %d (=.xres)\n", 0, 10, 1},
        {"  - HSW: Horizontal sync pulse width:              %d (=.hsync_len)\n", 10, 6, 1},
        {"  - ELW: End of line clock wait count:             %d (=.right_margin)\n", 16, 8, 1},
        {"  - BLW: Beginning of line pixel clock wait count: %d (=.left_margin)\n\n", 24, 8, 1},
    };
    // Unlike the horizontal wait counts, the two frame wait counts have no bias: a stored 3 prints
    // as 3, while a stored line count of 239 prints as 240.
    static constexpr fieldLine lccr2[] = {
        {"  - LPP: Lines per panel:                          %d (=.yres)\n", 0, 10, 1},
        {"  - VSW: Vertical sync pulse width                 %d (=.vsync_len)\n", 10, 6, 1},
        {"  - EFW: End of frame line clock wait count:       %d (=.lower_margin)\n", 16, 8, 0},
        {"  - BFW: Beginning of frame line clock wait count: %d (=.upper_margin)\n\n", 24, 8, 0},
    };
    // The raw value comes first, so a field with a bias reads one lower there than in the decoded
    // lines below it.
    printReg(printer, stream, "LCCR1", r1, "0");
    printFieldLines(printer, stream, r1, lccr1);
    printReg(printer, stream, "LCCR2", r2, "0");
    printFieldLines(printer, stream, r2, lccr2);

    printReg(printer, stream, "LCCR3", r3, "0");
    // Printed as stored, without a bias, like the pcd in pxa27xClockInfo.
    printer(stream, "  - PCD: Pixel clock divisor:                      %d\n", regField(r3, 0, 8));
    printer(stream, "  - ACB: AC pin bias frequency:          LCCR3_Acb(%d)\n", regField(r3, 8, 8));
    printer(stream, "  - API: AC pin transitions per interrupt:         %d\n", regField(r3, 16, 4));
    // Polarities: VSP bit 20, HSP bit 21, PCP bit 22, OEP bit 23.
    printer(stream, "  - VSP: L_FCLK is active- %hs\n", regBit(r3, 20) ? "low" : "high");
    printer(stream, "  - HSP: L_LCLK is active- %hs\n", regBit(r3, 21) ? "low" : "high");
    printer(stream, "  - PCP: Data is driven to LCD on %hs edge of L_PCLK\n",
            regBit(r3, 22) ? "LCCR3_PixFlEdg" : "LCCR3_PixRsEdg");
    printer(stream, "  - OEP: L_BIAS is active- %hs\n", regBit(r3, 23) ? "low" : "high");
    // The field holds a power of two: 3 gives 8 bits per pixel, 4 gives 16.
    printer(stream, "  - BPP: Bits per Pixel: %d (=.bpp)\n", 1u << regField(r3, 24, 3));
    printer(stream, "  - DPC: L_PCLK is driven at %hs PCD frequency\n\n",
            regBit(r3, 27) ? "LCCR3_DPC" : "normal");

    printReg(printer, stream, "LCCR4", lcd + LCCR4, "0");
    dumpLcdFrameRegs(printer, stream);
    return 1;
}

int32_t dumpPxa27xDevices(dumpPrinter printer, void* stream, const uint32_t* args) {
    // Each section maps its own blocks and reports its own failures, so an unreachable one does
    // not keep the later ones from printing.
    pxa27xClockInfo(printer, stream);

    if (const uint32_t lcd = mapBlock(printer, stream, "LCD", LCD_BASE)) {
        printLccrSummary(printer, stream, lcd);
        printReg(printer, stream, "lccr0", lcd + LCCR0, "0");
        printReg(printer, stream, "lccr3", lcd + LCCR3, "0");
        printReg(printer, stream, "lccr4", lcd + LCCR4, "0");
        dumpLcdFrameRegs(printer, stream);
    }
    dumpPxa27xCken(printer, stream, args);
    dumpPxa27xI2s(printer, stream, args);
    dumpPxa27xPwm(printer, stream, args);
    // This section also writes to the hardware: it sets and then clears the divisor access bit of
    // each UART it can map, so the overview is not a pure read.
    dumpPxa27xSerial(printer, stream, args);
    dumpPxa27xUsbBrief(printer, stream);
    dumpPxa27xDma(printer, stream, args);
    return 1;
}
