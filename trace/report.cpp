// The report of WI: the trace ring read while the handlers are installed, one
// console line per entry, and the summary once they are gone.
#include "board/coarse_clock.h"
#include "output/output.h"
#include "output/stop.h"
#include "platform/devmem.h"
#include "platform/wince.h"
#include "trace/trace_area.h"
#include "trace/wi.h"

const char* const irqNames[34] = {
    "SSP3",  "MSL",   "USBh2",  "USBh1",  "Keypad", "MemoryStick", "pI2C", "OS Timer", "GPIO0",
    "GPIO1", "GPIOx", "USBc",   "PMU",    "I2S",    "AC97",        "USIM", "SSP2",     "LCD",
    "I2C",   "ICP",   "STUART", "BTUART", "FFUART", "MMC",         "SSP",  "DMA",      "TMR0",
    "TMR1",  "TMR2",  "TMR3",   "RTC0",   "RTC1",   "TPM",         "QCap"};

namespace {

// Entries printed in a burst before the clock is read again.
constexpr unsigned kBurst = 100;

uint32_t field(uint32_t area, uint32_t offset) {
    return dev::read32(area + offset);
}

} // namespace

uint32_t traceNext(uint32_t area) {
    const uint32_t head = field(area, TA_HEAD);
    const uint32_t tail = field(area, TA_TAIL);
    if (head == tail) return 0;
    return area + TA_ENTRIES + (tail % TRACE_RING_SIZE) * TRACE_ENTRY_SIZE;
}

const char* accessName(uint32_t i) {
    const bool load = i & (1u << 20);
    const bool byte = i & (1u << 22);
    if (((i >> 26) & 3) == 1) {
        if (load) return byte ? "ldrb" : "ldr";
        return byte ? "strb" : "str";
    }
    if (((i >> 25) & 7) == 0) {
        const uint32_t s = (i >> 4) & 0xF;
        if (load) {
            if (s == 0xB) return "ldrh";
            if (s == 0xD) return "ldrsb";
            if (s == 0xF) return "ldrsh";
        } else {
            if (s == 0xB) return "strh";
            if (s == 0x9) return "swp?";
        }
    }
    return "?";
}

bool wiReportOne(TraceReader& reader) {
    const uint32_t e = traceNext(reader.area);
    if (e == 0) return false;
    const uint32_t lost = field(reader.area, TA_LOST);
    if (lost != reader.lastLost) {
        conPrintf(u"overflowed %d traces", lost - reader.lastLost);
        reader.lastLost = lost;
    }
    // The entry is read in place; the slot is the handlers' again only once
    // tail has moved past it.
    uint32_t w[5];
    dev::copyFromDevice(w, e, sizeof w);
    const uint32_t time = w[0], pc = w[1], code = w[2], v1 = w[3], v2 = w[4];
    if (code == TRACE_CODE_IRQ) {
        if (v1 > 33)
            conPrintf(u"%08x: irq %d(gpio %d)", time, v1, v1 - 34);
        else
            conPrintf(u"%08x: irq %d(%hs)", time, v1, irqNames[v1]);
    } else if (code == TRACE_CODE_INSN) {
        conPrintf(u"%08x: insn %08x: %08x %08x", time, pc, v1, v2);
    } else {
        conPrintf(u"%08x: debug %08x: %08x(%hs) %08x %08x", time, pc, code, accessName(code), v1,
                  v2);
    }
    dev::write32(reader.area + TA_TAIL, field(reader.area, TA_TAIL) + 1);
    return true;
}

void wiReportLoop(TraceReader& reader, uint32_t period) {
    int32_t now = coarseClock();
    const int32_t deadline = int32_t(uint32_t(now) + period);
    unsigned n = 0;
    while (coarseClockNotPast(now, deadline)) {
        stopIfRequested(); // WI puts the system's handlers back on the way out
        if (wiReportOne(reader)) {
            // A burst is printed without pause; the clock is read only every
            // 101 entries.
            if (++n > kBurst) {
                now = coarseClock();
                n = 0;
            }
        } else {
            SleepTillTick();
            now = coarseClock();
            n = 0;
        }
    }
}

void wiSummary(TraceReader& reader) {
    while (wiReportOne(reader)) {
    }
    const uint32_t a = reader.area + TA_AFTER_RING;
    conPrintf(u"Handled %d irq, %d abort, %d prefetch, %d lost, %d errors", field(a, TB_IRQS),
              field(a, TB_ABORTS), field(a, TB_PREFETCHES), field(reader.area, TA_LOST),
              field(reader.area, TA_UNMATCHED));
}
