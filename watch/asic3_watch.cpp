// WASIC3GPIO, WASIC3SD and WASIC3SDIO: the ASIC3 companion chip's GPIO banks
// (with the board's extended GPIO word, the PXA clock enables and the PXA
// GPIO levels), and the 16-bit registers of its SD and SDIO host blocks.
#include <cstdint>

#include "board/asic3.h"
#include "board/cken.h"
#include "board/machine_identity.h"
#include "board/machines.h"
#include "memory/physmap.h"
#include "output/output.h"
#include "platform/devmem.h"
#include "platform/regs/asic3.h"
#include "platform/regs/clocks.h"
#include "platform/regs/gpio.h"
#include "script/tokenizer.h"
#include "watch/gpio_watch.h"
#include "watch/settings.h"
#include "watch/watch.h"
#include "watch/watch_frame.h"

namespace {

using pxa::CKEN, pxa::GPLR0, pxa::GPLR3;

// ASIC3 GPIO bank registers (offsets for a bus shift of 2).
using asic3::GPIO_ALT_FUNCTION, asic3::GPIO_DIRECTION, asic3::GPIO_STATUS;

constexpr uint32_t SD_BLOCK = 0x1000, SDIO_BLOCK = 0x1200;

// --- WASIC3GPIO --------------------------------------------------------------------

const char kBankLetters[] = "ABCD";

// Holds the mapped addresses, the ignore masks and the last values seen. The offsets must be
// filled in first, then snapshot() sets the baseline, and each pass() compares the hardware with
// s, reports the differences and moves s forward.
struct Asic3GpioWatch {
    uint32_t asic3, gplr0, gplr3, cken, egpio; // device addresses
    const MachineRow& board;
    // Left zero by the initializer in watchAsic3Gpio and filled in by the loop after it; until
    // then every bank read would go to the chip's base address.
    uint32_t offsetStatus[4], offsetDirection[4], offsetAlt[4];
    // The masks are held as pointers and dereferenced in each pass, so a mask altered during a
    // watch counts from the next pass on. A set bit silences its line.
    const uint32_t* bankMask[4];
    const uint32_t* egpioMask;
    const uint32_t* ckenMask;
    const uint32_t* gpioMask;

    struct Snapshot {
        uint32_t status[4], direction[4], alt[4];
        uint32_t gplr[4];
        uint32_t egpio, cken;
    } s{};

    uint32_t read16(uint32_t offset) const { return dev::read16(asic3 + offset); }
    // Banks 0..2 are a fixed stride apart, but GPLR3 is not the next word after them, so it has a
    // mapping of its own.
    uint32_t readGplr(unsigned k) const {
        return dev::read32(k < 3 ? gplr0 + pxa::gpio::BANK_STRIDE * k : gplr3);
    }

    // Without this baseline the first pass would compare with zeros and report every unmasked bit
    // that is set as a change.
    void snapshot() {
        for (unsigned b = 0; b < 4; ++b) {
            s.status[b] = read16(offsetStatus[b]);
            s.direction[b] = read16(offsetDirection[b]);
            s.alt[b] = read16(offsetAlt[b]);
        }
        for (unsigned k = 0; k < 4; ++k)
            s.gplr[k] = readGplr(k);
        s.egpio = egpio ? dev::read32(egpio) : 0;
        s.cken = dev::read32(cken);
    }

    // The changed bits of a word: old XOR new without the masked ones; the
    // word stored afterwards.
    template <class Emit>
    static void changes(uint32_t& old, uint32_t now, uint32_t mask, Emit emit) {
        if (now == old) return;
        // old refers to a word inside s that is overwritten below, so emit gets a copy of the
        // whole earlier word. With old 0x5, now 0x6 and mask 0x1 the XOR is 0x3, the mask leaves
        // 0x2, and emit is called once, for bit 1 with 0x5.
        const uint32_t before = old;
        forEachSetBit((before ^ now) & ~mask, [&](unsigned bit) { emit(bit, before); });
        // Masked bits are stored too, so a change that was ignored does not turn up later if its
        // mask bit is cleared.
        old = now;
    }

    bool pass() {
        for (unsigned b = 0; b < 4; ++b) {
            const uint32_t now = read16(offsetStatus[b]);
            // The bank registers are read as halfwords, so only the low 16 bits of the mask
            // matter.
            changes(s.status[b], now, *bankMask[b] & 0xFFFF, [&](unsigned bit, uint32_t) {
                // The names run through the banks 16 at a time: bank C (b = 2) bit 3 is number 35.
                const char* name = asic3GpioName(board, 16 * b + bit);
                const uint32_t level = now >> bit & 1;
                conPrintf(u"GPIO%c%d S %d %hs %d", kBankLetters[b], bit, level, name,
                          GetTickCount());
                // The log line is the console line without the tick count.
                logAppend(u"GPIO%c%d S %d %hs", kBankLetters[b], bit, level, name);
            });
        }
        for (unsigned b = 0; b < 4; ++b) {
            // Direction and alternate-function changes go to the console only, not to the log.
            const uint32_t now = read16(offsetDirection[b]);
            changes(s.direction[b], now, *bankMask[b] & 0xFFFF, [&](unsigned bit, uint32_t old) {
                conPrintf(u"GPIO%c%d D %hs %x %x", kBankLetters[b], bit,
                          (now >> bit & 1) ? "I" : "O", old, now);
            });
        }
        for (unsigned b = 0; b < 4; ++b) {
            const uint32_t now = read16(offsetAlt[b]);
            changes(s.alt[b], now, *bankMask[b] & 0xFFFF, [&](unsigned bit, uint32_t) {
                conPrintf(u"GPIO%c%d A %d", kBankLetters[b], bit, now >> bit & 1);
            });
        }
        // egpio is 0 on a board without the extended word; the test keeps the pass from reading
        // device address 0.
        if (egpio) {
            const uint32_t now = dev::read32(egpio);
            changes(s.egpio, now, *egpioMask, [&](unsigned bit, uint32_t old) {
                conPrintf(u"EGPIO%d S %d %x %x %d", bit, now >> bit & 1, old, now, GetTickCount());
                logAppend(u"EGPIO%d S %d %x %x", bit, now >> bit & 1, old, now);
            });
        }
        {
            const uint32_t now = dev::read32(cken);
            changes(s.cken, now, *ckenMask, [&](unsigned bit, uint32_t) {
                const char* state = (now >> bit & 1) ? "on" : "off";
                const char* name = ckenBitName(board.ckenNames, bit);
                conPrintf(u"CKEN%d %hs %hs", bit, name, state);
                logAppend(u"CKEN%d %hs %hs", bit, name, state);
            });
        }
        for (unsigned k = 0; k < 4; ++k) {
            const uint32_t now = readGplr(k);
            if (now == s.gplr[k]) continue;
            // Unlike changes(), bankChanges turns the bit into a GPIO number and drops those above
            // lastGpio. With 120 as the limit, bank 3 reports bits 0..24 (96 + 24 = 120) and bits
            // 25..31 are stored without a line.
            bankChanges(k, s.gplr[k], now, gpioMask[k], kPxa27xGpio.lastGpio,
                        [](uint32_t gpio, uint32_t level) {
                            conPrintf(u"GPIO%d S %d %d", gpio, level, GetTickCount());
                        });
            s.gplr[k] = now;
        }
        // A pass cannot fail: every address was mapped before the watch began, whereas the PXA
        // GPIO watchers map theirs again in each pass.
        return true;
    }
};

// The base of the chip or of its SD block; 0 after an error alert when it
// is not set (no companion chip on this handheld) or cannot be mapped.
uint32_t mapAsic3Base(const char* variable, uint32_t base) {
    // Tested before mapping, so that an unset base is not taken for physical address 0.
    if (base == 0) {
        lineAlert(u"%hs is 0: no ASIC3 to watch on this handheld", variable);
        return 0;
    }
    return watchMap(base);
}

// --- WASIC3SD and WASIC3SDIO -------------------------------------------------------

struct SdRegister {
    const char* name;
    // Given for a bus shift of 2 and relative to the block. By the header's formula ARG1 (12) of
    // the SD block is read at 0x100C with a bus shift of 2, and at 0x806 with a bus shift of 1.
    uint32_t offset;
};

constexpr SdRegister kSdRegisters[] = {
    {"CMD", 0},    {"ARG0", 8},   {"ARG1", 12},  {"RESP0", 24}, {"RESP1", 28}, {"RESP2", 32},
    {"RESP3", 36}, {"RESP4", 40}, {"RESP5", 44}, {"RESP6", 48}, {"RESP7", 52},
};

constexpr SdRegister kSdioRegisters[] = {
    {"CMD", 0},    {"PSEL", 4},   {"ARG0", 8},   {"ARG1", 12},  {"NBLK", 20},
    {"RESP0", 24}, {"RESP1", 28}, {"RESP2", 32}, {"RESP3", 36}, {"RESP4", 40},
    {"RESP5", 44}, {"RESP6", 48}, {"RESP7", 52}, {"LED", 124},  {"HINFO", 116},
};

struct SdBlock {
    const SdRegister* rows;
    // Must not exceed 16, the size of the arrays in watchSdBlock.
    unsigned count;
    uint32_t blockBase;
    // Both strings are passed to conPrintf as formats, so their conversions must keep to the
    // argument order given here.
    const char16_t* heading; // base, shown offset, name
    const char16_t* change;  // new, old, name, tick count
};

constexpr SdBlock kSd{kSdRegisters, sizeof kSdRegisters / sizeof kSdRegisters[0], SD_BLOCK,
                      u"SDregs 0x%8x %2.2x %16hs", u"SD %2.2x %2.2x %16hs %d"};
constexpr SdBlock kSdio{kSdioRegisters, sizeof kSdioRegisters / sizeof kSdioRegisters[0],
                        SDIO_BLOCK, u"SDIOregs 0x%8x %2.2x %16hs", u"SDIO %2.2x %2.2x %16hs %d"};

void watchSdBlock(const SdBlock& block, uint32_t seconds) {
    // Both blocks are reached from this one base; only blockBase tells SD from SDIO.
    const uint32_t base = machineIdentity.asic3.sdioBase;
    const uint32_t busShift = machineIdentity.asic3.busShift;
    const uint32_t va = mapAsic3Base("ASIC3SDIOBASE", base);
    if (!va) return;
    WatchPeriod watch(trimWatchPeriod(seconds));
    // Room for 16 registers; the tables have 11 and 15 rows. Entries past count stay
    // uninitialized, and both loops stop before them.
    uint32_t offsets[16], values[16];
    for (unsigned i = 0; i < block.count; ++i) {
        const SdRegister& r = block.rows[i];
        offsets[i] = asic3SdOffset(busShift, r.offset, block.blockBase);
        // The starting value is kept but not printed: the heading shows only the physical base,
        // the offset and the name.
        values[i] = dev::read16(va + offsets[i]);
        conPrintf(block.heading, base, asic3SdShownOffset(busShift, r.offset, block.blockBase),
                  r.name);
    }
    watch.run([&] {
        for (unsigned i = 0; i < block.count; ++i) {
            // One sample per pass, so a register that changes and returns to its old value between
            // two passes leaves no line.
            const uint32_t now = dev::read16(va + offsets[i]);
            if (now == values[i]) continue;
            conPrintf(block.change, now, values[i], block.rows[i].name, GetTickCount());
            values[i] = now;
        }
        return true;
    });
}

} // namespace

void watchAsic3Gpio(uint32_t seconds) {
    const uint32_t busShift = machineIdentity.asic3.busShift;
    const uint32_t asic3 = mapAsic3Base("ASIC3GPIOBASE", machineIdentity.asic3.gpioBase);
    if (!asic3) return;
    const MachineRow& board = machineRow(machineIdentity.detectedMachineType);
    // Each mapping is tried only if the one before it succeeded, so the first failure raises the
    // only alert and the single test of cken covers all three.
    const uint32_t gplr0 = watchMap(GPLR0), gplr3 = gplr0 ? watchMap(GPLR3) : 0;
    const uint32_t cken = gplr3 ? watchMap(CKEN) : 0;
    if (!cken) return;
    uint32_t egpio = 0;
    // An address of 0 means the board has no extended GPIO word and the watch goes on without it;
    // an address that cannot be mapped ends the command.
    if (board.egpioAddress && !(egpio = watchMap(board.egpioAddress))) return;
    const uint32_t period = trimWatchPeriod(seconds);

    // The values follow the order of the members, so a member added or moved there must be matched
    // here. The three empty braces are the offset arrays, and s keeps its own zero initializer.
    Asic3GpioWatch w{asic3,
                     gplr0,
                     gplr3,
                     cken,
                     egpio,
                     board,
                     {},
                     {},
                     {},
                     {watchSettings.ignoredAsic3Gpio[0], watchSettings.ignoredAsic3Gpio[1],
                      watchSettings.ignoredAsic3Gpio[2], watchSettings.ignoredAsic3Gpio[3]},
                     watchSettings.ignoredEgpios,
                     watchSettings.ignoredCken,
                     watchSettings.ignoredGpios};
    for (unsigned b = 0; b < 4; ++b) {
        // The bus shift sets the spacing: by the header's formula bank B starts at 0x100 with a
        // shift of 2 and at 0x80 with a shift of 1.
        w.offsetStatus[b] = asic3GpioOffset(busShift, b, GPIO_STATUS);
        w.offsetDirection[b] = asic3GpioOffset(busShift, b, GPIO_DIRECTION);
        w.offsetAlt[b] = asic3GpioOffset(busShift, b, GPIO_ALT_FUNCTION);
    }
    WatchPeriod watch(period);
    // Has to come after the offsets are filled in and before the first pass.
    w.snapshot();
    watch.run([&] { return w.pass(); });
}

void watchAsic3Sd(uint32_t seconds) {
    watchSdBlock(kSd, seconds);
}

void watchAsic3Sdio(uint32_t seconds) {
    watchSdBlock(kSdio, seconds);
}
