// ASIC3 companion chip: its 64 GPIOs in four banks, and its clock, LED,
// PWM, compact-flash, one-wire and SD glue registers. The chip's 16-bit
// registers are spread on the bus by ASIC3BUSSHIFT from ASIC3GPIOBASE.
#include <cstdint>
#include <cstring>

#include "board/asic3.h"
#include "board/machine_identity.h"
#include "board/machines.h"
#include "dumpers/hw_dumpers.h"
#include "memory/physmap.h"
#include "platform/devmem.h"
#include "platform/regs/asic3.h"

namespace {

// Register offsets for a bus shift of 2 (platform/regs/asic3.h).
using namespace asic3;

// Device address of the chip register at offset, 0 when it cannot be mapped.
// With a bus shift below 2 a register may sit at an address 2 modulo 4: the
// mapping is made for the word and the low bits added back.
uint32_t asic3Map(uint32_t offset) {
    // For a register at an address ending in 6, the word at 4 is mapped and 2 added to the result.
    // A failed mapping is tested before the addition, or it would come back as 2 and pass for an
    // address.
    const uint32_t pa = asic3RegAddress(offset);
    const uint32_t va = physMap(pa & ~3u);
    return va ? va + (pa & 3) : 0;
}

// The 16-bit chip register at offset, zero-extended; 0 after a line naming
// the address when it cannot be mapped.
uint32_t asic3Read(dumpPrinter printer, void* stream, uint32_t offset) {
    const uint32_t va = asic3Map(offset);
    if (!va) {
        printer(stream, "ASIC3: cannot map physical address %08x\n", asic3RegAddress(offset));
        return 0;
    }
    return dev::read16(va);
}

// Bit n & 15 of the bank register reg of GPIO n; outOfRange for n above 63
// (the chip is not touched) or when the register cannot be mapped.
uint32_t asic3GpioBit(uint32_t n, uint32_t reg, uint32_t outOfRange) {
    if (n > 63) return outOfRange;
    // The upper bits of n choose the bank and the lower four the bit: GPIO 37 is bit 5 of bank 2.
    const uint32_t va = asic3Map(GPIO(n >> 4, reg));
    if (!va) return outOfRange;
    return (dev::read16(va) >> (n & 15)) & 1;
}

// For this and the two trigger getters the fallback is 0, which looks the same as a clear bit.
uint32_t gpioDirection(uint32_t n) {
    return asic3GpioBit(n, GPIO_DIRECTION, 0);
}
uint32_t gpioTriggerType(uint32_t n) {
    return asic3GpioBit(n, GPIO_TRIGGER_TYPE, 0);
}
uint32_t gpioEdgeTrigger(uint32_t n) {
    return asic3GpioBit(n, GPIO_EDGE_TRIGGER, 0);
}
// From here on the fallback is 0xFFFF, which no single bit can equal, so the table shows 65535 for
// a pin that could not be read.
uint32_t gpioSleepMask(uint32_t n) {
    return asic3GpioBit(n, GPIO_SLEEP_MASK, 0xFFFF);
}
uint32_t gpioSleepOut(uint32_t n) {
    return asic3GpioBit(n, GPIO_SLEEP_OUT, 0xFFFF);
}
uint32_t gpioAltFunction(uint32_t n) {
    return asic3GpioBit(n, GPIO_ALT_FUNCTION, 0xFFFF);
}
// Also handed to boardId as a function, so its signature has to stay what boardId accepts.
uint32_t gpioStatus(uint32_t n) {
    return asic3GpioBit(n, GPIO_STATUS, 0xFFFF);
}

// The chip must answer at its base before anything else is read.
bool chipReachable(dumpPrinter printer, void* stream) {
    // asic3GpioBit prints nothing when a mapping fails, so without this test an unreachable chip
    // would give a GPIO table full of fallback values.
    if (asic3Map(0)) return true;
    printer(stream, "ASIC3: cannot map physical address %08x\n", asic3RegAddress(0));
    return false;
}

// The protection text area, byte by byte as it lies on the bus.
void readProtectText(char* out) {
    // Fills exactly HWPROTECT_BYTES bytes, with zeros when the area cannot be mapped, and adds no
    // terminator: the caller's buffer must supply one.
    if (const uint32_t va = asic3Map(HWPROTECT))
        dev::copyFromDevice(out, va, HWPROTECT_BYTES);
    else
        std::memset(out, 0, HWPROTECT_BYTES);
}

const char* onOff(uint32_t v, unsigned bit) {
    return (v >> bit) & 1 ? "on" : "off";
}

void printChipReg(dumpPrinter printer, void* stream, const char* name, uint32_t offset) {
    printRegBits(printer, stream, name, asic3Read(printer, stream, offset), "0");
}

} // namespace

// Prints one row per bit position and one column group per bank. The result is 1 whether or not
// the chip could be reached; only the printed line tells the difference.
int32_t dumpAsic3GpioTable(dumpPrinter printer, void* stream, const uint32_t*) {
    if (!chipReachable(printer, stream)) return 1;
    printer(stream, "A3GPIOA# D S A s M IN | A3GPIOB# D S A s M IN | A3GPIOC# D S A s M IN | "
                    "A3GPIOD# D S A s M IN\n");
    printer(stream, "------------------+-------------------+-------------------+----------------"
                    "--\n");
    for (uint32_t i = 0; i < 16; i++)
        for (uint32_t j = 0; j < 4; j++) {
            // The banks lie side by side, so n jumps by 16 along a row: row 5, third group gives
            // 16 * 2 + 5 = 37. The number printed is i, the position within the bank, not n.
            const uint32_t n = 16 * j + i;
            const uint32_t t = gpioTriggerType(n), e = gpioEdgeTrigger(n);
            // Type and edge bits together pick the two words under IN: 1 and 1 give "RE LO", 0 and
            // 1 "HI HI", 1 and 0 "LO FE", 0 and 0 "LO LO".
            const char* first = t == 1 && e == 1 ? "RE " : t == 0 && e == 1 ? "HI " : "LO ";
            const char* second = t == 1 && e == 0 ? "FE " : t == 0 && e == 1 ? "HI " : "LO ";
            // The arguments follow the header's letters: direction, status, alternate function,
            // sleep output, sleep mask. The fourth group ends the row instead of adding a
            // separator.
            printer(stream, "%3d   %c %d %d %d %d %s%s%s", i, gpioDirection(n) == 1 ? 'O' : 'I',
                    gpioStatus(n), gpioAltFunction(n), gpioSleepOut(n), gpioSleepMask(n), first,
                    second, j < 3 ? " | " : "\n");
        }
    return 1;
}

int32_t dumpAsic3(dumpPrinter printer, void* stream, const uint32_t*) {
    printer(stream, "ASIC3 device status\n");
    if (!chipReachable(printer, stream)) return 1;

    // Depends on detectedMachineType, which selects the machine's row; the pins are read through
    // gpioStatus.
    const int32_t board = boardId(machineRow(machineIdentity.detectedMachineType), gpioStatus);
    // The same area is shown twice. Here the bytes it does not cover stay dashes, so the text is
    // padded to 29 characters; HWPROTECT_BYTES must not exceed 29, or the closing zero is
    // overwritten. A zero byte in the area ends the printed text early, so an unmapped area prints
    // as empty.
    char protect[30];
    std::memset(protect, '-', 29);
    protect[29] = 0;
    readProtectText(protect);
    // One byte longer than the area and zeroed, so this copy ends right after the area's last
    // byte, without padding.
    char inPlace[HWPROTECT_BYTES + 1] = {};
    readProtectText(inPlace);

    printer(stream, "ASIC3 machineid=%d\n", machineIdentity.detectedMachineType);
    printer(stream, "ASIC3 hwprotect=%hs / %hs\n", protect, inPlace);
    printer(stream, "ASIC3   boardid=%d\n", board);

    printChipReg(printer, stream, "CLOCK_CDEX", CLOCK_CDEX);
    static const char* const cdexLines[] = {
        "  - CDEX  :       SPI        %hs\n", "  - CDEX  :       OWM        %hs\n",
        "  - CDEX  :       PWM0       %hs\n", "  - CDEX  :       PWM1       %hs\n",
        "  - CDEX  :       LED0       %hs\n", "  - CDEX  :       LED1       %hs\n",
        "  - CDEX  :       LED2       %hs\n", "  - CDEX  :       SDHOST     %hs\n",
        "  - CDEX  :       SDBUS      %hs\n", "  - CDEX  :       SMBUS      %hs\n",
        "  - CDEX  :       CONTROL_CX %hs\n",
    };
    // The table starts at bit 2, hence the index bit - 2: its 11 lines serve bits 2 to 12, and a
    // change to the table must move these bounds too. Each line reads the register afresh, so a
    // bit that changes meanwhile can differ from the heading.
    for (unsigned bit = 2; bit <= 12; bit++)
        printer(stream, cdexLines[bit - 2], onOff(asic3Read(printer, stream, CLOCK_CDEX), bit));
    // Bits 13 and 14 stay out of the table because their "on" text names a frequency.
    printer(stream, "  - CDEX  :       EX0        %hs\n",
            (asic3Read(printer, stream, CLOCK_CDEX) >> 13) & 1 ? "on 32.768 kHz" : "off");
    printer(stream, "  - CDEX  :       EX1        %hs\n",
            (asic3Read(printer, stream, CLOCK_CDEX) >> 14) & 1 ? "on 24.576 MHz" : "off");

    printChipReg(printer, stream, "CLOCK_SEL", CLOCK_SEL);
    // Bits 0 and 1 choose between two frequencies, while bit 2 is a plain switch: a value of 5
    // prints 24.576, 12.288 and on.
    printer(stream, "  -  SEL  :       SDIO host clock        %hs\n",
            asic3Read(printer, stream, CLOCK_SEL) & 1 ? "24.576 Mhz" : "12.288 MHz");
    printer(stream, "  -  SEL  :       SDIO bus  clock        %hs\n",
            (asic3Read(printer, stream, CLOCK_SEL) >> 1) & 1 ? "24.576 Mhz" : "12.288 MHz");
    printer(stream, "  -  SEL  :       CX        clock        %hs\n",
            (asic3Read(printer, stream, CLOCK_SEL) >> 2) & 1 ? "on 32.768 kHz" : "off");

    // Reads one register of an LED or PWM block and keeps the bits of its field: 0x0105 under mask
    // 0x3F gives 5. The widest mask, 0xFFFF, still fits the five columns of %5d.
    auto led = [&](uint32_t block, uint32_t reg, uint32_t mask) {
        return asic3Read(printer, stream, block + reg) & mask;
    };
    // The arguments are evaluated before printer runs, so the message for a register that cannot
    // be mapped comes out ahead of this line, which then shows 0 for it.
    printer(stream, "  -  LED0/1/2 :  TimeBase    %5d %5d %5d\n",
            led(LED0_BASE, LED_TIMEBASE, 0x3F), led(LED1_BASE, LED_TIMEBASE, 0x3F),
            led(LED2_BASE, LED_TIMEBASE, 0x3F));
    printer(stream, "  -  LED0/1/2 :  Period      %5d %5d %5d\n",
            led(LED0_BASE, LED_PERIODTIME, 0xFFF), led(LED1_BASE, LED_PERIODTIME, 0xFFF),
            led(LED2_BASE, LED_PERIODTIME, 0xFFF));
    printer(stream, "  -  LED0/1/2 :  Duty        %5d %5d %5d\n",
            led(LED0_BASE, LED_DUTYTIME, 0xFFF), led(LED1_BASE, LED_DUTYTIME, 0xFFF),
            led(LED2_BASE, LED_DUTYTIME, 0xFFF));
    printer(stream, "  -  LED0/1/2 :  Autostop    %5d %5d %5d\n",
            led(LED0_BASE, LED_AUTOSTOPCOUNT, 0xFFFF), led(LED1_BASE, LED_AUTOSTOPCOUNT, 0xFFFF),
            led(LED2_BASE, LED_AUTOSTOPCOUNT, 0xFFFF));
    printer(stream, "  -  PWM0/1   :  TimeBase    %5d %5d\n", led(PWM0_BASE, PWM_TIMEBASE, 0x3F),
            led(PWM1_BASE, PWM_TIMEBASE, 0x3F));
    printer(stream, "  -  PWM0/1   :  Period      %5d %5d\n", led(PWM0_BASE, PWM_PERIODTIME, 0xFFF),
            led(PWM1_BASE, PWM_PERIODTIME, 0xFFF));
    printer(stream, "  -  PWM0/1   :  Duty        %5d %5d\n", led(PWM0_BASE, PWM_DUTYTIME, 0xFFF),
            led(PWM1_BASE, PWM_DUTYTIME, 0xFFF));

    printChipReg(printer, stream, "EXTCF_SEL", EXTCF_SELECT);
    // The index is the bit number itself, so all 16 entries are needed, including those for bits
    // 3, 7 and 9, which carry only a number.
    static const char* const extLines[16] = {
        "  -  EXT  :       slot 0        %hs\n", "  -  EXT  :       slot 1        %hs\n",
        "  -  EXT  :       slot 2        %hs\n", "  -  EXT  :       bit  3        %hs\n",
        "  -  EXT  :       OWM enable    %hs\n", "  -  EXT  :       OWM bus       %hs\n",
        "  -  EXT  :       CF0 sleep     %hs\n", "  -  EXT  :       bit  7        %hs\n",
        "  -  EXT  :       CF1 sleep     %hs\n", "  -  EXT  :       bit  9        %hs\n",
        "  -  EXT  :       CF0 pwait     %hs\n", "  -  EXT  :       CF1 pwait     %hs\n",
        "  -  EXT  :       CF0 buffer    %hs\n", "  -  EXT  :       CF1 buffer    %hs\n",
        "  -  EXT  :       SDmem enable  %hs\n", "  -  EXT  :       CF  sleep     %hs\n",
    };
    for (unsigned bit = 0; bit < 16; bit++)
        printer(stream, extLines[bit],
                (asic3Read(printer, stream, EXTCF_SELECT) >> bit) & 1 ? "yes" : "no");

    printChipReg(printer, stream, "OWM_CDIV", OWM_CDIV);
    printer(stream, "  -  OWM  :       clkdiv        %d\n", asic3Read(printer, stream, OWM_CDIV));
    printChipReg(printer, stream, "SD_CONFIG_Addr0", SD_CONFIG_ADDR0);
    // The two address registers are printed as separate 16-bit values and not joined into one
    // address.
    printer(stream, "  -  SD_CONFIG  :       addr0        0x%x\n",
            asic3Read(printer, stream, SD_CONFIG_ADDR0));
    printChipReg(printer, stream, "SD_CONFIG_Addr1", SD_CONFIG_ADDR1);
    printer(stream, "  -  SD_CONFIG  :       addr1        0x%x\n",
            asic3Read(printer, stream, SD_CONFIG_ADDR1));
    return 1;
}
