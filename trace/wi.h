// Interrupt and memory-access tracing (WI): for a period the system's IRQ,
// data-abort and prefetch-abort handlers are replaced by the program's own,
// copied into physically allocated memory, which record every interrupt
// source, every data breakpoint hit and every instruction breakpoint hit of
// the XScale debug unit into a ring that the command thread prints.
#pragma once

#include <cstdint>

#include "platform/armblob.h"
#include "trace/settings.h"

// The stubs and handlers (generated from trace/handlers.S).
extern const ArmBlob trace_blob;

// The debug unit's registers for the settings.
struct DebugUnitValues {
    uint32_t dbr0, dbr1, dbcon, ibcr0, ibcr1;
    bool tracing; // TRACE or INSN is on
};
DebugUnitValues debugUnitValues(const TraceSettings& s);

// A breakpoint block of the trace area.
struct BreakpointBlock {
    uint32_t address, reenable, reg1, reg2;
};
// The two blocks for the settings (a re-enable address that is off is the
// breakpoint address + 4).
void breakpointBlocks(const TraceSettings& s, BreakpointBlock& bp0, BreakpointBlock& bp1);

// WI <period>: the whole command (period in coarse clock units).
void wiRun(uint32_t period);

// The word of the vector page (device address vectors) that holds the
// handler address of the vector at offset (0x18 IRQ, 0x10 data abort, 0x0C
// prefetch abort); 0, with "Unknown irq instruction", when the vector is no
// load of pc from pc plus an offset.
uint32_t vectorSlot(uint32_t vectors, uint32_t offset);

// The reader of the trace ring (Part of the command thread).
struct TraceReader {
    uint32_t area;     // kernel cached alias of the trace area
    uint32_t lastLost; // the value of lost already reported
};

// Fills the register pointers and the copied settings of the trace area and
// resets the reader's lost count.
void wiPrepare(TraceReader& reader, const TraceSettings& s);

// Prints the entries as they arrive until the period is over.
void wiReportLoop(TraceReader& reader, uint32_t period);
// Prints and consumes the oldest entry; false when the ring is empty.
bool wiReportOne(TraceReader& reader);
// Device address of the oldest unconsumed entry, 0 when there is none.
uint32_t traceNext(uint32_t area);
// The kind of load or store of an instruction word ("ldrh", "str", "?").
const char* accessName(uint32_t insn);
// Drains the ring and prints the counts.
void wiSummary(TraceReader& reader);

// The PXA27x interrupt controller's sources 0..33.
extern const char* const irqNames[34];
