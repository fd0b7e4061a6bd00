// PXA2xx general-purpose I/O: the pin accessors (PXA27x layout, bank 3 at
// its own address), the GPLR / GPDR / GAFR function variables and the two
// GPIO dumpers.
#include <cstdint>

#include "dumpers/hw_dumpers.h"
#include "memory/physmap.h"
#include "output/output.h"
#include "platform/devmem.h"
#include "platform/regs/gpio.h"
#include "platform/regs/power.h"

namespace {

// Register groups: banks 0..2 are consecutive words, bank 3 lives apart.
using pxa::GFER0, pxa::GFER3, pxa::GPCR0, pxa::GPDR0, pxa::GPDR3, pxa::GPLR0, pxa::GPLR3,
    pxa::GPSR0, pxa::GRER0, pxa::GRER3;
using pxa::gpio::BANK_STRIDE;
// GAFR0_L .. GAFR3_U: 8 words, 16 pins each.
constexpr uint32_t GAFR0_L = pxa::GAFR(0);
using pxa::gpio::GAFR_STRIDE;
// Power manager sleep states, 4 words.
constexpr uint32_t sleepStates = pxa::PGSR(0);
using pxa::pwr::PGSR_STRIDE;

// Three upper bounds, all inclusive. The getters accept pins up to 120. The level and direction
// setters stop at 95, the last pin of bank 2, because they step from the bank 0 register by
// BANK_STRIDE and have no case for bank 3's own address.
constexpr uint32_t lastGpio = 120;
constexpr uint32_t lastSettable = 95;
// The bound gpioIndexOk applies to script variables and gpioSetAltFunction to its pin. The
// alternate function words run on without a gap, so pin 96 needs no special case there: 96 >> 4
// selects word 6, shift 0.
constexpr uint32_t lastVariableIndex = 96;

// Device address of the word holding GPIO n's bit in a group with banks
// 0..2 at base0 and bank 3 at base3; 0 when the block cannot be mapped.
uint32_t bankWord(uint32_t base0, uint32_t base3, uint32_t n) {
    if (n < 96) {
        // Testing va before adding the offset matters: 0 plus an offset would look like a mapped
        // address to the caller. For n = 70 the offset is 2 * BANK_STRIDE and the caller then
        // takes bit 70 & 31 = 6.
        uint32_t va = physMap(base0);
        return va ? va + BANK_STRIDE * (n >> 5) : 0;
    }
    // One word serves pins 96 and up, and n & 31 still gives the right bit, since 96 is a multiple
    // of 32: pin 100 is bit 4.
    return physMap(base3);
}

// The caller chooses what an unmapped block reads as, because level and direction have different
// fallbacks.
uint32_t bankBit(uint32_t base0, uint32_t base3, uint32_t n, uint32_t unmapped) {
    uint32_t va = bankWord(base0, base3, n);
    if (!va) return unmapped;
    return (dev::read32(va) >> (n & 31)) & 1;
}

bool gpioIndexOk(uint32_t index) {
    // The index is unsigned, so a negative script number arrives as a huge value and fails this
    // one test. The cast in the message shows it as negative again.
    if (index > lastVariableIndex) {
        conPrintf(u"Valid GPIO indexes are 0..GPIO_MAX_GPIO0, not %d", int32_t(index));
        return false;
    }
    return true;
}

} // namespace

uint32_t gpioGetLevel(uint32_t n) {
    if (n > lastGpio) return 0xFFFFFFFF;
    return bankBit(GPLR0, GPLR3, n, 0xFFFFFFFF);
}

// The fallback 0 equals the value of an input pin, so a caller cannot tell a bad pin or an
// unmapped block from an input. The table prints such a pin as I.
uint32_t gpioGetDirection(uint32_t n) {
    if (n > lastGpio) return 0;
    return bankBit(GPDR0, GPDR3, n, 0);
}

uint32_t gpioGetAltFunction(uint32_t n) {
    if (n > lastGpio) return 0xFFFFFFFF;
    uint32_t va = physMap(GAFR0_L);
    if (!va) return 0xFFFFFFFF;
    // Two bits per pin, 16 pins per word. Pin 37 is in word 37 >> 4 = 2, at shift (37 & 15) * 2 =
    // 10, so bits 10 and 11 are returned as 0..3.
    return (dev::read32(va + GAFR_STRIDE * (n >> 4)) >> ((n & 15) * 2)) & 3;
}

uint32_t gpioGetSleepState(uint32_t n) {
    if (n > lastGpio) return 0xFFFFFFFF;
    uint32_t va = physMap(sleepStates);
    if (!va) return 0xFFFFFFFF;
    // The four sleep state words are consecutive, so bank 3 needs no address of its own here: pin
    // 100 is word 3, bit 4.
    return (dev::read32(va + PGSR_STRIDE * (n >> 5)) >> (n & 31)) & 1;
}

void gpioSetLevel(uint32_t n, bool high) {
    if (n > lastSettable) return;
    uint32_t va = physMap(high ? GPSR0 : GPCR0);
    if (!va) return;
    // The set and clear registers act on the bits written as 1 only; their
    // read value is undefined, so only this pin's bit is written.
    dev::write32(va + BANK_STRIDE * (n >> 5), 1u << (n & 31));
}

void gpioSetDirection(uint32_t n, bool out) {
    if (n > lastSettable) return;
    uint32_t va = physMap(GPDR0);
    if (!va) return;
    va += BANK_STRIDE * (n >> 5);
    // Direction has no separate set and clear registers here, so the word is read, one bit changed
    // and the whole word written back to keep the other 31 pins as they were.
    uint32_t v = dev::read32(va);
    if (out)
        v |= 1u << (n & 31);
    else
        v &= ~(1u << (n & 31));
    dev::write32(va, v);
}

void gpioSetAltFunction(uint32_t n, uint32_t f) {
    if (n > lastVariableIndex) return;
    uint32_t va = physMap(GAFR0_L);
    if (!va) return;
    va += GAFR_STRIDE * (n >> 4);
    const unsigned shift = (n & 15) * 2;
    // Both bits of the pin are cleared first, because OR alone could not take function 3 down to
    // 1. Masking f with 3 keeps a larger value out of the next pin's field: 5 is stored as 1.
    uint32_t v = dev::read32(va) & ~(3u << shift);
    dev::write32(va, v | (f & 3) << shift);
}

// The three variable handlers share one pattern: args[0] is the pin, a rejected index yields
// 0xFFFFFFFF after the message, a read returns the getter's result, and a write returns 0. Here
// any nonzero value means high.
uint32_t varGplr(bool write, const uint32_t* args, uint32_t value) {
    if (!gpioIndexOk(args[0])) return 0xFFFFFFFF;
    if (!write) return gpioGetLevel(args[0]);
    gpioSetLevel(args[0], value != 0);
    return 0;
}

uint32_t varGpdr(bool write, const uint32_t* args, uint32_t value) {
    if (!gpioIndexOk(args[0])) return 0xFFFFFFFF;
    if (!write) return gpioGetDirection(args[0]);
    gpioSetDirection(args[0], value != 0);
    return 0;
}

uint32_t varGafr(bool write, const uint32_t* args, uint32_t value) {
    if (!gpioIndexOk(args[0])) return 0xFFFFFFFF;
    if (!write) return gpioGetAltFunction(args[0]);
    // The value goes on uncut; gpioSetAltFunction keeps its low two bits.
    gpioSetAltFunction(args[0], value);
    return 0;
}

namespace {

void printGpioCell(dumpPrinter printer, void* stream, uint32_t n, bool rising, bool falling,
                   unsigned column) {
    // The getters read the registers again for each cell, so a table is not a snapshot of one
    // instant. A getter's 0xFFFFFFFF shows as -1 under %d. The fourth column ends the line.
    printer(stream, "%3d   %c %d %d %d %s%s%s", n, gpioGetDirection(n) == 1 ? 'O' : 'I',
            gpioGetLevel(n), gpioGetAltFunction(n), gpioGetSleepState(n), rising ? "RE " : "   ",
            falling ? "FE" : "  ", column < 3 ? " | " : "\n");
}

} // namespace

int32_t dumpGpioTable(dumpPrinter printer, void* stream, const uint32_t*) {
    const uint32_t grer = mapBlock(printer, stream, "GRER0", GRER0);
    const uint32_t gfer = mapBlock(printer, stream, "GFER0", GFER0);
    const uint32_t grer3 = mapBlock(printer, stream, "GRER3", GRER3);
    const uint32_t gfer3 = mapBlock(printer, stream, "GFER3", GFER3);
    // All four blocks are mapped before the test, so each failure gets its own message and no
    // partial table is printed.
    if (!grer || !gfer || !grer3 || !gfer3) return 1;

    printer(stream, "GPIO# D S A s INTER | GPIO# D S A s INTER | GPIO# D S A s INTER | GPIO# D "
                    "S A s INTER\n");
    printer(stream, "------------------+-------------------+-------------------+----------------"
                    "--\n");
    for (uint32_t r = 0; r < 24; r++)
        for (unsigned c = 0; c < 4; c++) {
            // Pins run down the columns, 24 to each: row 0 shows 0, 24, 48 and 72. For pin 72 the
            // edge bits come from word 2, bit 8.
            const uint32_t n = 24 * c + r;
            const uint32_t word = BANK_STRIDE * (n >> 5);
            printGpioCell(printer, stream, n, regBit(grer + word, n & 31),
                          regBit(gfer + word, n & 31), c);
        }
    for (uint32_t r = 0; r < 6; r++)
        for (unsigned c = 0; c < 4; c++) {
            // Pins 96..119 in six rows, row 0 showing 96, 102, 108 and 114. Pin 96 is bit 0 of
            // bank 3, so k serves as the bit number directly.
            const uint32_t k = 6 * c + r;
            printGpioCell(printer, stream, 96 + k, regBit(grer3, k), regBit(gfer3, k), c);
        }
    return 1;
}

int32_t dumpGpioDefines(dumpPrinter printer, void* stream, const uint32_t*) {
    // GPIOs 0..80: the pins a board initialisation header describes.
    constexpr uint32_t count = 81;
    printer(stream, "/* GPIO pin direction setup */\n");
    // One pass over the pins for each setting, which groups the defines into four blocks by kind
    // and not by pin.
    for (uint32_t n = 0; n < count; n++)
        printer(stream, "#define GPIO%02d_Dir\t%d\n", n, gpioGetDirection(n));
    printer(stream, "\n/* GPIO Alternate Function (Select Function 0 ~ 3) */\n");
    for (uint32_t n = 0; n < count; n++)
        printer(stream, "#define GPIO%02d_AltFunc\t%d\n", n, gpioGetAltFunction(n));
    printer(stream, "\n/* GPIO Pin Init State */\n");
    // Only an output's level is a setting to reproduce; an input's level comes from outside, so 0
    // is printed for it.
    for (uint32_t n = 0; n < count; n++)
        printer(stream, "#define GPIO%02d_Level\t%d\n", n,
                gpioGetDirection(n) == 1 ? gpioGetLevel(n) : 0);
    printer(stream, "\n/* GPIO Pin Sleep Level */\n");
    for (uint32_t n = 0; n < count; n++)
        printer(stream, "#define GPIO%02d_Sleep_Level\t%d\n", n, gpioGetSleepState(n));
    return 1;
}
