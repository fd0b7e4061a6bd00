// PXA27x on-chip peripherals: clock enables, I2S, SSP, PWM, the UARTs' baud
// divisors, the DMA channels, the power manager and the memory controller;
// and the helpers the register dumpers share.
#include <cstdint>

#include "dumpers/hw_dumpers.h"
#include "memory/physmap.h"
#include "platform/cpu.h"
#include "platform/devmem.h"

// --- helpers --------------------------------------------------------------------------

uint32_t mapBlock(dumpPrinter printer, void* stream, const char* block, uint32_t pa) {
    const uint32_t va = physMap(pa);
    if (!va) printer(stream, "%hs: cannot map physical address %08x\n", block, pa);
    return va;
}

void printReg(dumpPrinter printer, void* stream, const char* name, uint32_t va, const char* page) {
    printRegBits(printer, stream, name, dev::read32(va), page);
}

bool regBit(uint32_t va, unsigned bit) {
    return (dev::read32(va) >> bit) & 1;
}

uint32_t regField(uint32_t va, unsigned low, unsigned width) {
    return (dev::read32(va) >> low) & ((1u << width) - 1);
}

uint32_t readClkcfg() {
    const uint32_t entry = cpu::routine("cp14_6");
    return entry ? cpu::armCall(entry) : 0;
}

void printCkenUnits(dumpPrinter printer, void* stream, uint32_t ckenVa, const ckenUnit* units,
                    unsigned count) {
    for (unsigned i = 0; i < count; i++)
        printer(stream, "  - %-6hs:                      %hs\n", units[i].name,
                regBit(ckenVa, units[i].bit) ? "on" : "off");
}

namespace {

const char* onOff(bool set) {
    return set ? "on" : "off";
}

constexpr uint32_t CKEN = 0x41300004;
constexpr uint32_t SACR0 = 0x40400000, SACR1 = 0x40400004, SADIV = 0x40400060;

constexpr ckenUnit pxa27xCkenUnits[] = {
    {0, "PWM0"},   {1, "PWM1"},    {2, "AC97"},    {3, "SSP2"},  {4, "SSP3"},
    {5, "STUART"}, {6, "FFUART"},  {7, "BTUART"},  {8, "I2S"},   {9, "OSTIM"},
    {10, "USBH"},  {11, "USBC"},   {12, "MMC"},    {13, "ICP"},  {14, "I2C"},
    {15, "PWI2C"}, {16, "LCD"},    {17, "MSL"},    {18, "USIM"}, {19, "KEYB"},
    {20, "SRAM"},  {21, "MSTICK"}, {22, "MEMCLK"}, {23, "SSP1"}, {24, "QCIF"},
};

// One named register of a block.
struct namedReg {
    const char* name;
    uint32_t pa;
};

// printRegBits of each register, each block mapped on its own.
void printRegList(dumpPrinter printer, void* stream, const namedReg* regs, unsigned count,
                  const char* page) {
    for (unsigned i = 0; i < count; i++) {
        const uint32_t va = mapBlock(printer, stream, regs[i].name, regs[i].pa);
        if (va) printReg(printer, stream, regs[i].name, va, page);
    }
}

} // namespace

int32_t dumpPxa27xCken(dumpPrinter printer, void* stream, const uint32_t*) {
    const uint32_t cken = mapBlock(printer, stream, "CKEN", CKEN);
    if (!cken) return 1;
    printReg(printer, stream, "CKEN", cken, "0");
    printCkenUnits(printer, stream, cken, pxa27xCkenUnits,
                   sizeof pxa27xCkenUnits / sizeof pxa27xCkenUnits[0]);
    return 1;
}

int32_t dumpPxa27xI2s(dumpPrinter printer, void* stream, const uint32_t*) {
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
        {"SSCR0_P1", 0x41000000}, {"SSCR1_P1", 0x41000004}, {"SSCR0_P2", 0x41700000},
        {"SSCR1_P2", 0x41700004}, {"SSCR0_P3", 0x41900000}, {"SSCR1_P3", 0x41900004},
    };
    printRegList(printer, stream, regs, sizeof regs / sizeof regs[0], "xxx");
    return 1;
}

int32_t dumpPxa27xPwm(dumpPrinter printer, void* stream, const uint32_t*) {
    static constexpr namedReg regs[] = {
        {"  PWM_CTRL0", 0x40B00000}, {"PWM_PWDUTY0", 0x40B00004}, {"PWM_PERVAL0", 0x40B00008},
        {"  PWM_CTRL1", 0x40C00000}, {"PWM_PWDUTY1", 0x40C00004}, {"PWM_PERVAL1", 0x40C00008},
        {"  PWM_CTRL2", 0x40B00010}, {"PWM_PWDUTY2", 0x40B00014}, {"PWM_PERVAL2", 0x40B00018},
        {"  PWM_CTRL3", 0x40C00010}, {"PWM_PWDUTY3", 0x40C00014}, {"PWM_PERVAL3", 0x40C00018},
    };
    printRegList(printer, stream, regs, sizeof regs / sizeof regs[0], "0");
    return 1;
}

int32_t dumpPxa27xSerial(dumpPrinter printer, void* stream, const uint32_t*) {
    // 16550-style ports, registers 4 bytes apart.
    constexpr uint32_t DLL = 0x00, DLH = 0x04, LCR = 0x0C, ISR = 0x20;
    constexpr uint32_t LCR_DLAB = 0x80;
    constexpr int32_t uartClock = 14745600;

    const uint32_t stisr = mapBlock(printer, stream, "STISR", 0x40700000 + ISR);
    if (stisr) {
        printReg(printer, stream, "STISR", stisr, "0");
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
        const char* divLine;
    } ports[] = {
        {"STUART", 0x40700000, "STDLL", "STDLH", "  STUART    :                div   %d %d\n"},
        {"BTUART", 0x40200000, "BTDLL", "BTDLH", "  BTUART    :                div   %d %d\n"},
        {"FFUART", 0x40100000, "FFDLL", "FFDLH", "  FFUART    :                div   %d %d\n"},
    };
    for (const auto& p : ports) {
        const uint32_t base = mapBlock(printer, stream, p.name, p.base);
        if (!base) continue;
        // The divisor latches take the place of the data and interrupt
        // enable registers while the access bit is set.
        dev::write32(base + LCR, dev::read32(base + LCR) | LCR_DLAB);
        printReg(printer, stream, p.dll, base + DLL, "0");
        printReg(printer, stream, p.dlh, base + DLH, "0");
        const int32_t div =
            int32_t((dev::read32(base + DLH) & 0xFF) * 256 + (dev::read32(base + DLL) & 0xFF));
        dev::write32(base + LCR, dev::read32(base + LCR) & ~LCR_DLAB);
        const int32_t baud = div ? uartClock / (div * 16) : 0;
        printer(stream, p.divLine, div, baud);
    }
    return 1;
}

int32_t dumpPxa27xDma(dumpPrinter printer, void* stream, const uint32_t*) {
    const uint32_t dma = mapBlock(printer, stream, "DMA", 0x40000000);
    if (!dma) return 1;
    for (uint32_t c = 0; c < 32; c++) {
        printer(stream, "-----\n");
        printer(stream, "chan: %3d desc: 0x%8.8x\n", c, dev::read32(dma + 0x200 + 16 * c));
        printer(stream, "chan: %3d src : 0x%8.8x\n", c, dev::read32(dma + 0x204 + 16 * c));
        printer(stream, "chan: %3d dst : 0x%8.8x\n", c, dev::read32(dma + 0x208 + 16 * c));
        printer(stream, "dma status: channel=%2.2d 0x%08x\n", c, dev::read32(dma + 4 * c));
    }
    return 1;
}

int32_t dumpPxa27xPower(dumpPrinter printer, void* stream, const uint32_t*) {
    static constexpr namedReg regs[] = {
        {"PWER", 0x40F0000C},  {"PRER", 0x40F00010},  {"PFER", 0x40F00014},  {"PEDR", 0x40F00018},
        {"PCFR", 0x40F0001C},  {"PSLR", 0x40F00034},  {"PSPR", 0x40F00008},  {"PSTR", 0x40F00038},
        {"PVCR", 0x40F00040},  {"PGSR0", 0x40F00020}, {"PGSR1", 0x40F00024}, {"PGSR2", 0x40F00028},
        {"PGSR3", 0x40F0002C},
    };
    printRegList(printer, stream, regs, sizeof regs / sizeof regs[0], "0");
    return 1;
}

int32_t dumpPxa2xxMemctl(dumpPrinter printer, void* stream, const uint32_t*) {
    static constexpr namedReg regs[] = {
        {"MDCNFG", 0x48000000}, {"MDREFR", 0x48000004}, {"MSC0", 0x48000008},
        {"MSC1", 0x4800000C},   {"MSC2", 0x48000010},   {"MECR", 0x48000014},
    };
    printRegList(printer, stream, regs, sizeof regs / sizeof regs[0], "xxx");
    return 1;
}
