// PXA27x on-chip peripherals: clock enables, I2S, SSP, PWM, the UARTs' baud
// divisors, the DMA channels, the power manager and the memory controller;
// and the helpers the register dumpers share.
#include <cstdint>

#include "dumpers/hw_dumpers.h"
#include "memory/physmap.h"
#include "platform/devmem.h"
#include "platform/regs/clocks.h"
#include "platform/regs/dma.h"
#include "platform/regs/i2s.h"
#include "platform/regs/memctl.h"
#include "platform/regs/power.h"
#include "platform/regs/pwm.h"
#include "platform/regs/ssp.h"
#include "platform/regs/uart.h"

// --- helpers --------------------------------------------------------------------------

uint32_t mapBlock(dumpPrinter printer, void* stream, const char* block, uint32_t pa) {
    const uint32_t va = physMap(pa);
    // The message goes through the dump's own printer, so it lands in the same file or console as
    // the registers. Callers have only to skip the block when 0 comes back.
    if (!va) printer(stream, "%hs: cannot map physical address %08x\n", block, pa);
    return va;
}

void printReg(dumpPrinter printer, void* stream, const char* name, uint32_t va, const char* page) {
    // The value is read once and passed on, so the hexadecimal and the bits on the line agree.
    printRegBits(printer, stream, name, dev::read32(va), page);
}

bool regBit(uint32_t va, unsigned bit) {
    // Each call reads the device again. Two calls on one register can therefore see different
    // values if the hardware changes in between.
    return (dev::read32(va) >> bit) & 1;
}

uint32_t regField(uint32_t va, unsigned low, unsigned width) {
    // The width limit comes from the mask: shifting 1u by 32 is undefined. For low 7 and width 4
    // the register is shifted right by 7 and masked with 0xF.
    return (dev::read32(va) >> low) & ((1u << width) - 1);
}

void printCkenUnits(dumpPrinter printer, void* stream, uint32_t ckenVa, CkenNames names) {
    // Bits for which ckenUnit gives no name are left out of the list. The register is read again
    // for each unit printed.
    for (unsigned bit = 0; bit < kCkenBits; bit++)
        if (const char* unit = ckenUnit(names, bit))
            printer(stream, "  - %-6hs:                      %hs\n", unit,
                    regBit(ckenVa, bit) ? "on" : "off");
}

namespace {

const char* onOff(bool set) {
    return set ? "on" : "off";
}

using pxa::CKEN, pxa::SACR0, pxa::SACR1, pxa::SADIV;

// One named register of a block.
struct namedReg {
    // Serves both as the label of the register line and as the block name in mapBlock's failure
    // message.
    const char* name;
    uint32_t pa;
};

// printRegBits of each register, each block mapped on its own.
void printRegList(dumpPrinter printer, void* stream, const namedReg* regs, unsigned count,
                  const char* page) {
    for (unsigned i = 0; i < count; i++) {
        // Mapping each register separately means an unreachable one costs a message and its own
        // line, and the rest of the list still prints.
        const uint32_t va = mapBlock(printer, stream, regs[i].name, regs[i].pa);
        if (va) printReg(printer, stream, regs[i].name, va, page);
    }
}

} // namespace

int32_t dumpPxa27xCken(dumpPrinter printer, void* stream, const uint32_t*) {
    const uint32_t cken = mapBlock(printer, stream, "CKEN", CKEN);
    // A failed mapping is told in the output, not in the return value, which is 1 on both paths.
    if (!cken) return 1;
    printReg(printer, stream, "CKEN", cken, "0");
    printCkenUnits(printer, stream, cken, CkenNames::Pxa27x);
    return 1;
}

int32_t dumpPxa27xI2s(dumpPrinter printer, void* stream, const uint32_t*) {
    // Each of the three registers is mapped and tested by itself, so one failure leaves the others
    // in the dump. dumpPxa26x and dumpPxa27xDevices also call this for their I2S section.
    const uint32_t sacr0 = mapBlock(printer, stream, "SACR0", SACR0);
    if (sacr0) {
        printReg(printer, stream, "SACR0", sacr0, "723");
        printer(stream, "  - SACR0  :                      %hs\n", onOff(regBit(sacr0, 0)));
        printer(stream, "  - SACR0  :                      %hs\n",
                regBit(sacr0, 2) ? "input" : "output");
    }
    const uint32_t sacr1 = mapBlock(printer, stream, "SACR1", SACR1);
    if (sacr1) {
        printReg(printer, stream, "SACR1", sacr1, "723");
        printer(stream, "  - SACR1  :                      %hs\n",
                regBit(sacr1, 0) ? "MSB" : "I2S");
    }
    const uint32_t sadiv = mapBlock(printer, stream, "SADIV", SADIV);
    if (sadiv) printReg(printer, stream, "SADIV", sadiv, "723");
    return 1;
}

int32_t dumpPxa27xSsp(dumpPrinter printer, void* stream, const uint32_t*) {
    static constexpr namedReg regs[] = {
        {"SSCR0_P1", pxa::SSCR0_P1}, {"SSCR1_P1", pxa::SSCR1_P1}, {"SSCR0_P2", pxa::SSCR0_P2},
        {"SSCR1_P2", pxa::SSCR1_P2}, {"SSCR0_P3", pxa::SSCR0_P3}, {"SSCR1_P3", pxa::SSCR1_P3},
    };
    printRegList(printer, stream, regs, sizeof regs / sizeof regs[0], "xxx");
    return 1;
}

int32_t dumpPxa27xPwm(dumpPrinter printer, void* stream, const uint32_t*) {
    // The two leading blanks bring the shorter names to the 11 characters of the others, so the
    // register column lines up.
    static constexpr namedReg regs[] = {
        {"  PWM_CTRL0", pxa::PWM_CTRL(0)},   {"PWM_PWDUTY0", pxa::PWM_PWDUTY(0)},
        {"PWM_PERVAL0", pxa::PWM_PERVAL(0)}, {"  PWM_CTRL1", pxa::PWM_CTRL(1)},
        {"PWM_PWDUTY1", pxa::PWM_PWDUTY(1)}, {"PWM_PERVAL1", pxa::PWM_PERVAL(1)},
        {"  PWM_CTRL2", pxa::PWM_CTRL(2)},   {"PWM_PWDUTY2", pxa::PWM_PWDUTY(2)},
        {"PWM_PERVAL2", pxa::PWM_PERVAL(2)}, {"  PWM_CTRL3", pxa::PWM_CTRL(3)},
        {"PWM_PWDUTY3", pxa::PWM_PWDUTY(3)}, {"PWM_PERVAL3", pxa::PWM_PERVAL(3)},
    };
    printRegList(printer, stream, regs, sizeof regs / sizeof regs[0], "0");
    return 1;
}

int32_t dumpPxa27xSerial(dumpPrinter printer, void* stream, const uint32_t*) {
    // 16550-style ports, registers 4 bytes apart.
    using pxa::uart::DLH, pxa::uart::DLL, pxa::uart::LCR, pxa::uart::LCR_DLAB;
    // Signed to match div, so that the baud division below is done wholly in int32_t.
    constexpr int32_t uartClock = int32_t(pxa::uart::CLOCK_HZ);

    const uint32_t stisr = mapBlock(printer, stream, "STISR", pxa::STISR);
    if (stisr) {
        printReg(printer, stream, "STISR", stisr, "0");
        // Receive and transmit are switched by separate bits, so the two lines can differ.
        printer(stream, "  STUART IR  :                rxd   %hs\n",
                regBit(stisr, 0) ? "SIR" : "UART");
        printer(stream, "  STUART IR  :                txd   %hs\n",
                regBit(stisr, 1) ? "SIR" : "UART");
    }

    static constexpr struct {
        const char* name;
        uint32_t base;
        const char* dll;
        const char* dlh;
        // A complete format with the port's name built in. It must take exactly two integers, the
        // divisor and then the baud rate.
        const char* divLine;
    } ports[] = {
        {"STUART", pxa::STUART_BASE, "STDLL", "STDLH",
         "  STUART    :                div   %d %d\n"},
        {"BTUART", pxa::BTUART_BASE, "BTDLL", "BTDLH",
         "  BTUART    :                div   %d %d\n"},
        {"FFUART", pxa::FFUART_BASE, "FFDLL", "FFDLH",
         "  FFUART    :                div   %d %d\n"},
    };
    for (const auto& p : ports) {
        const uint32_t base = mapBlock(printer, stream, p.name, p.base);
        // This must come before the LCR access: with base 0 the write would go to the bare
        // register offset.
        if (!base) continue;
        // The divisor latches take the place of the data and interrupt
        // enable registers while the access bit is set.
        dev::write32(base + LCR, dev::read32(base + LCR) | LCR_DLAB);
        // Both latches have to be read between setting and clearing the access bit. Outside that
        // window the same offsets reach the data and interrupt enable registers, and reading a
        // 16550's data register takes a received byte.
        printReg(printer, stream, p.dll, base + DLL, "0");
        printReg(printer, stream, p.dlh, base + DLH, "0");
        // Each latch holds 8 bits of the divisor, the high one counting in units of 256: DLH = 1
        // and DLL = 0x80 give 256 + 128 = 384. The masks drop whatever the upper bits of the
        // 32-bit reads contain.
        const int32_t div =
            int32_t((dev::read32(base + DLH) & 0xFF) * 256 + (dev::read32(base + DLL) & 0xFF));
        // Ends the window by clearing just this bit; the line format bits in the same register are
        // written back as read. Leaving it set would send the port's normal traffic to the divisor
        // latches.
        dev::write32(base + LCR, dev::read32(base + LCR) & ~LCR_DLAB);
        // The port samples 16 times per bit, so the rate is the clock over 16 * div. A divisor of
        // 0 is reported as 0 baud instead of dividing by zero. The largest divisor, 65535, makes
        // the product 1048560, well within int32_t.
        const int32_t baud = div ? uartClock / (div * 16) : 0;
        printer(stream, p.divLine, div, baud);
    }
    return 1;
}

int32_t dumpPxa27xDma(dumpPrinter printer, void* stream, const uint32_t*) {
    using namespace pxa::dma;
    // One mapping covers all channels; the macros give each channel's offsets within the block.
    const uint32_t dma = mapBlock(printer, stream, "DMA", pxa::DMAC_BASE);
    if (!dma) return 1;
    for (uint32_t c = 0; c < CHANNELS_27X; c++) {
        // Descriptor registers 16 bytes apart, status registers 4.
        printer(stream, "-----\n");
        // The four registers are read one after another while the channel may be running, so the
        // addresses and the status of a busy channel can belong to different moments.
        printer(stream, "chan: %3d desc: 0x%8.8x\n", c, dev::read32(dma + DDADR(c)));
        printer(stream, "chan: %3d src : 0x%8.8x\n", c, dev::read32(dma + DSADR(c)));
        printer(stream, "chan: %3d dst : 0x%8.8x\n", c, dev::read32(dma + DTADR(c)));
        printer(stream, "dma status: channel=%2.2d 0x%08x\n", c, dev::read32(dma + DCSR(c)));
    }
    return 1;
}

int32_t dumpPxa27xPower(dumpPrinter printer, void* stream, const uint32_t*) {
    // The PGSR words at the end hold the sleep levels that gpioGetSleepState picks apart pin by
    // pin.
    static constexpr namedReg regs[] = {
        {"PWER", pxa::PWER},     {"PRER", pxa::PRER},     {"PFER", pxa::PFER},
        {"PEDR", pxa::PEDR},     {"PCFR", pxa::PCFR},     {"PSLR", pxa::PSLR},
        {"PSPR", pxa::PSPR},     {"PSTR", pxa::PSTR},     {"PVCR", pxa::PVCR},
        {"PGSR0", pxa::PGSR(0)}, {"PGSR1", pxa::PGSR(1)}, {"PGSR2", pxa::PGSR(2)},
        {"PGSR3", pxa::PGSR(3)},
    };
    printRegList(printer, stream, regs, sizeof regs / sizeof regs[0], "0");
    return 1;
}

int32_t dumpPxa2xxMemctl(dumpPrinter printer, void* stream, const uint32_t*) {
    static constexpr namedReg regs[] = {
        {"MDCNFG", pxa::MDCNFG}, {"MDREFR", pxa::MDREFR}, {"MSC0", pxa::MSC0},
        {"MSC1", pxa::MSC1},     {"MSC2", pxa::MSC2},     {"MECR", pxa::MECR},
    };
    // The element count is computed from the array, so a new row needs no other change.
    printRegList(printer, stream, regs, sizeof regs / sizeof regs[0], "xxx");
    return 1;
}
