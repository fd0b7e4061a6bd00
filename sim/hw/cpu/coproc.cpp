#include "sim/hw/cpu/coproc.h"

#include <algorithm>
#include <iterator>

#include "platform/regs/xscale.h"
#include "sim/hw/cpu/core.h"
#include "sim/hw/mmu.h"

namespace sim {

using arm::CoprocInsn;

namespace {

bool fieldMatches(int8_t field, unsigned value) {
    return field == kAny || unsigned(field) == value;
}

// ---- Performance monitor: the clock counter runs from the core clock,
// divided by 64 while PMNC.D is set, and only while PMNC.E is set.
uint32_t ccntDivider(const CoprocRegisters& r) {
    return (r.pmnc & xscale::cp14::PMNC_D) ? 64 : 1;
}

uint32_t readCcnt(CpuCore& core) {
    CoprocRegisters& r = core.regs;
    if (!(r.pmnc & xscale::cp14::PMNC_E)) return uint32_t(r.ccntValue);
    return uint32_t(r.ccntValue + (core.coreCycles() - r.ccntMark) / ccntDivider(r));
}

void setCcnt(CpuCore& core, uint64_t value) {
    core.regs.ccntValue = value;
    core.regs.ccntMark = core.coreCycles();
}

void writePmnc(CpuCore& core, uint32_t value) {
    CoprocRegisters& r = core.regs;
    setCcnt(core, readCcnt(core));
    if (value & xscale::cp14::PMNC_C) setCcnt(core, 0); // reset the clock counter
    if (value & xscale::cp14::PMNC_P) std::fill(std::begin(r.pmn), std::end(r.pmn), 0);
    r.pmnc = value & ~(xscale::cp14::PMNC_C | xscale::cp14::PMNC_P);
}

// Coprocessor, CRn and CRm of a register of the map.
#define BRELK_AT(r) (r).cp, int8_t((r).crn), int8_t((r).crm)

// A register that reads back what was written.
#define BRELK_PLAIN(field)                                                                         \
    [](CpuCore& core, const CoprocInsn&) -> uint32_t { return core.regs.field; },                  \
        [](CpuCore& core, const CoprocInsn&, uint32_t v) { core.regs.field = v; }

// The performance monitor sits at CRm 1 / 2 on the second core generation
// (PXA27x) and at CRm 0 on the first (PXA25x / PXA26x).
const CoprocRow kRows[] = {
    {"PMNC", BRELK_AT(xscale::cp14::PMNC), kAny, kGeneration2,
     [](CpuCore& core, const CoprocInsn&) -> uint32_t { return core.regs.pmnc; },
     [](CpuCore& core, const CoprocInsn&, uint32_t v) { writePmnc(core, v); }},
    {"PMNC", BRELK_AT(xscale::cp14::PMNC_GEN1), kAny, kGeneration1,
     [](CpuCore& core, const CoprocInsn&) -> uint32_t { return core.regs.pmnc; },
     [](CpuCore& core, const CoprocInsn&, uint32_t v) { writePmnc(core, v); }},
    {"CCNT", BRELK_AT(xscale::cp14::CCNT), kAny, kGeneration2,
     [](CpuCore& core, const CoprocInsn&) { return readCcnt(core); },
     [](CpuCore& core, const CoprocInsn&, uint32_t v) { setCcnt(core, v); }},
    {"CCNT", BRELK_AT(xscale::cp14::CCNT_GEN1), kAny, kGeneration1,
     [](CpuCore& core, const CoprocInsn&) { return readCcnt(core); },
     [](CpuCore& core, const CoprocInsn&, uint32_t v) { setCcnt(core, v); }},
    {"INTEN", BRELK_AT(xscale::cp14::INTEN), kAny, kGeneration2, BRELK_PLAIN(inten)},
    // Overflow flags: write one to clear.
    {"FLAG", BRELK_AT(xscale::cp14::FLAG), kAny, kGeneration2,
     [](CpuCore& core, const CoprocInsn&) -> uint32_t { return core.regs.flag; },
     [](CpuCore& core, const CoprocInsn&, uint32_t v) { core.regs.flag &= ~v; }},
    {"FLAG", 14, 5, 0, kAny, kGeneration1,
     [](CpuCore& core, const CoprocInsn&) -> uint32_t { return core.regs.flag; },
     [](CpuCore& core, const CoprocInsn&, uint32_t v) { core.regs.other[5 << 4] = v; }},
    {"EVTSEL", BRELK_AT(xscale::cp14::EVTSEL), kAny, kGeneration2, BRELK_PLAIN(evtsel)},
    {"PMN0", BRELK_AT(xscale::cp14::PMN0), kAny, kGeneration2, BRELK_PLAIN(pmn[0])},
    {"PMN1", BRELK_AT(xscale::cp14::PMN1), kAny, kGeneration2, BRELK_PLAIN(pmn[1])},
    {"PMN2", BRELK_AT(xscale::cp14::PMN2), kAny, kGeneration2, BRELK_PLAIN(pmn[2])},
    {"PMN3", BRELK_AT(xscale::cp14::PMN3), kAny, kGeneration2, BRELK_PLAIN(pmn[3])},
    {"PMN0", BRELK_AT(xscale::cp14::PMN0_GEN1), kAny, kGeneration1, BRELK_PLAIN(pmn[0])},
    {"PMN1", BRELK_AT(xscale::cp14::PMN1_GEN1), kAny, kGeneration1, BRELK_PLAIN(pmn[1])},
    {"CCLKCFG", BRELK_AT(xscale::cp14::CCLKCFG), kAny, kBothGenerations, BRELK_PLAIN(cclkcfg)},
    {"PWRMODE", BRELK_AT(xscale::cp14::PWRMODE), kAny, kBothGenerations, BRELK_PLAIN(pwrmode)},
    // Every other coprocessor 14 register holds what was written.
    {"CP14", 14, kAny, kAny, kAny, kBothGenerations,
     [](CpuCore& core, const CoprocInsn& c) -> uint32_t {
         return core.regs.other[c.crn << 4 | c.crm];
     },
     [](CpuCore& core, const CoprocInsn& c, uint32_t v) {
         core.regs.other[c.crn << 4 | c.crm] = v;
     }},

    // Coprocessor 15: the control registers are recorded (Unicorn keeps its
    // own MMU off); the M bit switches the mirror between the tables and the
    // physical address space.
    {"AUXCTRL", 15, int8_t(xscale::cp15::AUXCTRL.crn), kAny, int8_t(xscale::cp15::AUXCTRL.opc2),
     kBothGenerations, BRELK_PLAIN(auxControl)},
    {"CONTROL", 15, int8_t(xscale::cp15::CONTROL.crn), kAny, kAny, kBothGenerations,
     [](CpuCore& core, const CoprocInsn&) -> uint32_t { return core.regs.control; },
     [](CpuCore& core, const CoprocInsn&, uint32_t v) {
         const bool mmu = v & xscale::cp15::CONTROL_M;
         core.regs.control = v;
         if (mmu != core.mirror.mmuEnabled()) {
             // At once: the instructions after this one in the same block
             // already see the new address space.
             core.mirror.setMmuEnabled(mmu);
             core.mirror.follow();
         }
     }},
    // Table base and PID writes move the mirror; reads are the emulator's.
    {"TTB", 15, int8_t(xscale::cp15::TTB.crn), kAny, kAny, kBothGenerations, nullptr,
     [](CpuCore& core, const CoprocInsn&, uint32_t v) {
         core.m.mmu().setTableBase(v);
         core.stop = CpuCore::Stop::Resync;
     }},
    {"PID", 15, int8_t(xscale::cp15::PID.crn), kAny, kAny, kBothGenerations, nullptr,
     [](CpuCore& core, const CoprocInsn&, uint32_t v) {
         core.m.mmu().setPidRegister(v);
         core.stop = CpuCore::Stop::Resync;
     }},
    // TLB invalidation (all, or by entry): the mirror follows the tables as
    // they now stand.
    {"TLB", 15, int8_t(xscale::cp15::TLB.crn), kAny, kAny, kBothGenerations, nullptr,
     [](CpuCore& core, const CoprocInsn&, uint32_t) {
         core.mirror.invalidateTlb();
         core.mirror.follow();
     }},
    // Instruction cache invalidation (CRm 5), or both caches (CRm 7): the
    // whole cache (opcode 2 = 0) or one line by virtual address. Code
    // written as data becomes visible.
    {"ICACHE", 15, 7, xscale::cp15::C7_ICACHE, kAny, kBothGenerations, nullptr,
     [](CpuCore& core, const CoprocInsn& c, uint32_t v) {
         if (c.opc2 == 0)
             core.mirror.invalidateAllCode();
         else
             core.mirror.invalidateCodeLine(v);
         core.stop = CpuCore::Stop::Resync;
     }},
    {"CACHES", 15, 7, xscale::cp15::C7_BOTH_CACHES, kAny, kBothGenerations, nullptr,
     [](CpuCore& core, const CoprocInsn& c, uint32_t v) {
         if (c.opc2 == 0)
             core.mirror.invalidateAllCode();
         else
             core.mirror.invalidateCodeLine(v);
         core.stop = CpuCore::Stop::Resync;
     }},
};

#undef BRELK_PLAIN
#undef BRELK_AT

} // namespace

const CoprocRow* findCoprocRow(std::span<const CoprocRow> rows, const CoprocInsn& access,
                               bool generation2) {
    uint8_t generation = generation2 ? kGeneration2 : kGeneration1;
    for (const CoprocRow& row : rows) {
        if (row.cp != access.cp || !(row.generations & generation)) continue;
        if (!fieldMatches(row.crn, access.crn) || !fieldMatches(row.crm, access.crm) ||
            !fieldMatches(row.opc2, access.opc2))
            continue;
        if (access.read ? row.read != nullptr : row.write != nullptr) return &row;
    }
    return nullptr;
}

std::span<const CoprocRow> CoprocRegisters::rows() {
    return kRows;
}

} // namespace sim
