// WI: installing the tracer's exception handlers for a period and putting the
// system's back.
//
// The handlers are copied into memory from AllocPhysMem and entered through
// the kernel's cached static mapping of it, which every process sees: they
// run in IRQ and abort modes in whatever process is current. They share the
// trace area with this thread through the same cached alias.
#include <atomic>
#include <cstring>
#include <vector>

#include "memory/coproc.h"
#include "memory/physmap.h"
#include "memory/translate.h"
#include "output/output.h"
#include "platform/devmem.h"
#include "platform/regs/gpio.h"
#include "platform/regs/irq.h"
#include "platform/regs/xscale.h"
#include "platform/wince.h"
#include "trace/trace_area.h"
#include "trace/wi.h"

namespace {

constexpr uint32_t kOff = 0xFFFFFFFF;
constexpr uint32_t kHighVectors = 0xFFFF0000;
constexpr uint32_t kVectorIrq = 0x18, kVectorDataAbort = 0x10, kVectorPrefetchAbort = 0x0C;
// ldr pc, [pc, #imm]: the vector loads its handler's address.
constexpr uint32_t kLoadPcFromPc = 0xE59FF000;

// One WI at a time: a second one would take the first one's stubs for the
// system's handlers and could put them back after they were freed.
std::atomic<bool> wiActive{false};

uint32_t offsetOf(const char* label) {
    const long off = trace_blob.offsetOf(label);
    return off < 0 ? 0 : uint32_t(off);
}

void zero(uint32_t va, uint32_t size) {
    const std::vector<unsigned char> zeros(size, 0);
    dev::copyToDevice(va, zeros.data(), size);
}

// Where the pieces of the module go in the handler block.
struct Layout {
    uint32_t stubs, stubsSize;       // irqStub .. wiStubsEnd in the module
    uint32_t handlers, handlersSize; // wiIrqHandler .. wiHandlersEnd
    uint32_t blockSize;

    Layout() {
        stubs = offsetOf("irqStub");
        stubsSize = offsetOf("wiStubsEnd") - stubs;
        handlers = offsetOf("wiIrqHandler");
        handlersSize = offsetOf("wiHandlersEnd") - handlers;
        blockSize = SLOTS_SIZE + stubsSize + handlersSize;
    }
    // Offset in the handler block of a label of the stubs or the handlers.
    uint32_t stub(const char* label) const { return SLOTS_SIZE + offsetOf(label) - stubs; }
    uint32_t handler(const char* label) const {
        return SLOTS_SIZE + stubsSize + offsetOf(label) - handlers;
    }
};

struct Blocks {
    uint32_t handler = 0, data = 0;
    ~Blocks() {
        // The data block first, then the handler block.
        if (data) FreePhysMem(data);
        if (handler) FreePhysMem(handler);
    }
};

// The vector page's handler words of the three vectors.
struct Slots {
    uint32_t irq, abort, prefetch;
    void write(uint32_t irqHandler, uint32_t abortHandler, uint32_t prefetchHandler) const {
        dev::write32(irq, irqHandler);
        dev::write32(abort, abortHandler);
        dev::write32(prefetch, prefetchHandler);
    }
};

void install(const DebugUnitValues& d, const Slots& slots, uint32_t irqStub, uint32_t abortStub,
             uint32_t prefetchStub) {
    KernelMode kernel;
    cli();
    pmuStart();
    if (d.tracing) {
        setDataBreakpoints(d.dbr0, d.dbr1, d.dbcon);
        setInsnBreakpoint0(d.ibcr0);
        setInsnBreakpoint1(d.ibcr1);
    }
    // The copied code must reach memory and no stale instructions remain.
    cpuFlushCache();
    slots.write(irqStub, abortStub, prefetchStub);
    sti();
}

void restore(const DebugUnitValues& d, const Slots& slots, uint32_t handlerBlock) {
    KernelMode kernel;
    cli();
    if (d.tracing) {
        setInsnBreakpoint0(0);
        setInsnBreakpoint1(0);
        clearDataBreakpoints();
    }
    cpuFlushCache();
    slots.write(dev::read32(handlerBlock + SLOT_PREV_IRQ),
                dev::read32(handlerBlock + SLOT_PREV_ABORT),
                dev::read32(handlerBlock + SLOT_PREV_PREFETCH));
    pmuStop();
    sti();
}

} // namespace

void breakpointBlocks(const TraceSettings& s, BreakpointBlock& bp0, BreakpointBlock& bp1) {
    // A breakpoint moves between its address and its re-enable address; one
    // that would be re-armed on the instruction it has just stopped would
    // stop that instruction for ever, so the re-enable address is then the
    // next instruction, as when it is off.
    auto reenable = [](uint32_t address, uint32_t re) {
        return re == kOff || re == address ? address + 4 : re;
    };
    bp0 = {s.insn, reenable(s.insn, s.insnReenable), s.insnReg1, s.insnReg2};
    bp1 = {s.insn2, reenable(s.insn2, s.insn2Reenable), s.insn2Reg1, s.insn2Reg2};
}

DebugUnitValues debugUnitValues(const TraceSettings& s) {
    DebugUnitValues d{0, 0, 0, 0, 0, false};
    d.tracing = s.trace != kOff || s.insn != kOff;
    if (s.trace != kOff) {
        d.dbr0 = s.trace;
        d.dbcon = s.traceType & 3;
        if (s.traceMask != 0) {
            d.dbr1 = s.traceMask;
            d.dbcon |= xscale::cp15::DBCON_M;
        } else if (s.trace2 != kOff) {
            d.dbr1 = s.trace2;
            d.dbcon |= (s.trace2Type & 3) << xscale::cp15::DBCON_E1_SHIFT;
        }
    }
    if (s.insn != kOff) {
        d.ibcr0 = s.insn | xscale::cp15::IBCR_E;
        BreakpointBlock bp0, bp1;
        breakpointBlocks(s, bp0, bp1);
        // The second breakpoint must not stand where the first one stops or
        // moves to, or the instruction there would stop for ever.
        const bool apart = bp1.address != bp0.address && bp1.address != bp0.reenable &&
                           bp1.reenable != bp0.address && bp1.reenable != bp0.reenable;
        if (s.insn2 != kOff && apart) d.ibcr1 = s.insn2 | xscale::cp15::IBCR_E;
    }
    return d;
}

uint32_t vectorSlot(uint32_t vectors, uint32_t offset) {
    const uint32_t i = dev::read32(vectors + offset);
    if ((i & ~0xFFFu) != kLoadPcFromPc) {
        conAlert(u"Unknown irq instruction %08x", i);
        return 0;
    }
    return vectors + offset + (i & 0xFFF) + 8;
}

void wiPrepare(TraceReader& reader, const TraceSettings& s) {
    const uint32_t a = reader.area + TA_AFTER_RING;
    dev::write32(a + TB_ICU, physMap(pxa::ICU_BASE));
    dev::write32(a + TB_GPIO, physMap(pxa::GPIO_BASE));
    dev::copyToDevice(a + TB_IGNORED, s.ignoredInterrupts, sizeof s.ignoredInterrupts);
    dev::write32(a + TB_DEMUX, s.irqGpio);
    dev::copyToDevice(a + TB_IGNORED_PCS, s.traceIgnore, sizeof s.traceIgnore);
    reader.lastLost = 0;
}

void wiRun(uint32_t period) {
    bool idle = false;
    if (!wiActive.compare_exchange_strong(idle, true)) {
        conAlert(u"<0>WI is already running");
        return;
    }
    struct Release {
        ~Release() { wiActive = false; }
    } release;

    // The settings are read once: changing them while WI runs has no effect.
    const TraceSettings s = traceSettings;
    const DebugUnitValues d = debugUnitValues(s);
    if (d.tracing)
        conPrintf(u"Will set software tracing to:%08x %08x %08x %08x %08x", d.dbr0, d.dbr1, d.dbcon,
                  d.ibcr0, d.ibcr1);

    const uint32_t vectors = physMap(virtToPhys(kHighVectors));
    Slots slots{};
    if (!(slots.irq = vectorSlot(vectors, kVectorIrq))) return;
    if (!(slots.abort = vectorSlot(vectors, kVectorDataAbort))) return;
    if (!(slots.prefetch = vectorSlot(vectors, kVectorPrefetchAbort))) return;

    const Layout layout;
    Blocks blocks;
    ULONG physical = 0;
    blocks.handler = AllocPhysMem(layout.blockSize, PAGE_EXECUTE_READWRITE, 0, 0, &physical);
    const uint32_t dataSize = TRACE_STACKS_SIZE + TRACE_AREA_SIZE;
    blocks.data = AllocPhysMem(dataSize, PAGE_EXECUTE_READWRITE, 0, 0, &physical);
    if (!blocks.handler || !blocks.data) {
        conAlert(u"Can't allocate memory for irq stack");
        return;
    }
    const uint32_t block = blocks.handler;
    zero(block, layout.blockSize);
    zero(blocks.data, dataSize);
    dev::copyToDevice(block + SLOTS_SIZE, trace_blob.code + layout.stubs, layout.stubsSize);
    dev::copyToDevice(block + SLOTS_SIZE + layout.stubsSize, trace_blob.code + layout.handlers,
                      layout.handlersSize);

    const uint32_t area = kernelCachedAlias(blocks.data + TRACE_STACKS_SIZE);
    const uint32_t irqHandler = kernelCachedAlias(block + layout.handler("wiIrqHandler"));
    const uint32_t abortHandler = kernelCachedAlias(block + layout.handler("wiAbortHandler"));
    const uint32_t prefetchHandler = kernelCachedAlias(block + layout.handler("wiPrefetchHandler"));
    const uint32_t irqStub = kernelCachedAlias(block + layout.stub("irqStub"));
    const uint32_t abortStub = kernelCachedAlias(block + layout.stub("abortStub"));
    const uint32_t prefetchStub = kernelCachedAlias(block + layout.stub("prefetchStub"));
    if (!area || !irqHandler || !abortHandler || !prefetchHandler || !irqStub || !abortStub ||
        !prefetchStub) {
        conAlert(u"Can't find vm addr of alloc'd physical ram.");
        return;
    }
    dev::write32(block + SLOT_AREA, area);
    dev::write32(block + SLOT_IRQ_HANDLER, irqHandler);
    dev::write32(block + SLOT_ABORT_HANDLER, abortHandler);
    dev::write32(block + SLOT_PREFETCH_HANDLER, prefetchHandler);

    BreakpointBlock bp[2];
    breakpointBlocks(s, bp[0], bp[1]);
    dev::copyToDevice(area + TA_AFTER_RING + TB_BREAKPOINT0, bp, sizeof bp);
    const uint32_t prevIrq = dev::read32(slots.irq);
    const uint32_t prevAbort = dev::read32(slots.abort);
    dev::write32(block + SLOT_PREV_IRQ, prevIrq);
    dev::write32(block + SLOT_PREV_ABORT, prevAbort);
    dev::write32(block + SLOT_PREV_PREFETCH, dev::read32(slots.prefetch));

    TraceReader reader{area, 0};
    wiPrepare(reader, s);

    conPrintf(u"Loc=%08x,%08x Old=%08x,%08x data=%08x hdls=%08x/%08x,%08x/%08x "
              u"sizes=%08x,%08x,%08x,%08x,%08x",
              slots.irq, slots.abort, prevIrq, prevAbort, area, irqStub, irqHandler, abortStub,
              abortHandler, offsetOf("abortStub") - layout.stubs,
              offsetOf("prefetchStub") - layout.stubs, layout.stubsSize, layout.handlersSize,
              layout.blockSize);
    conPrintf(u"Replacing windows exception handlers...");
    install(d, slots, irqStub, abortStub, prefetchStub);

    // Whatever happens from here on (a stop, a console whose client has gone
    // at any of the lines), the system's handlers go back before the blocks
    // that hold the tracer's are freed.
    struct Installed {
        const DebugUnitValues& d;
        const Slots& slots;
        uint32_t block;
        bool in = true;
        void restoreNow() {
            in = false;
            restore(d, slots, block);
        }
        ~Installed() {
            if (!in) return;
            try {
                restoreNow();
            } catch (...) {
            }
        }
    } installed{d, slots, block};
    conPrintf(u"Finished installing exception handlers.");
    wiReportLoop(reader, period);
    conPrintf(u"Restoring windows exception handlers...");
    installed.restoreNow();
    conPrintf(u"Finished restoring windows exception handlers.");
    wiSummary(reader);
}
