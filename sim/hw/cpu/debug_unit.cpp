#include "sim/hw/cpu/debug_unit.h"

#include "sim/hw/cpu/core.h"

namespace sim {

using arm::CoprocInsn;
using arm::kModeAbort;
using arm::kModeMask;
using arm::kModeUser;

std::span<const CoprocRow> DebugUnit::rows() {
    // Every breakpoint register reads back what was written; a write
    // re-derives which events can fire.
    constexpr auto readBreak = [](CpuCore& core, const CoprocInsn& c) -> uint32_t {
        return core.debug.cp15_[c.crm];
    };
    constexpr auto writeBreak = [](CpuCore& core, const CoprocInsn& c, uint32_t v) {
        core.debug.cp15_[c.crm] = v;
        core.debug.update();
    };
    static const CoprocRow rows[] = {
        {"DCSR", 14, int8_t(xscale::cp14::DCSR.crn), int8_t(xscale::cp14::DCSR.crm), kAny,
         kBothGenerations,
         [](CpuCore& core, const CoprocInsn&) -> uint32_t { return core.debug.dcsr_; },
         [](CpuCore& core, const CoprocInsn&, uint32_t v) {
             core.debug.dcsr_ = v;
             core.debug.update();
         }},
        {"DBR0", 15, 14, kDbr0, kAny, kBothGenerations, readBreak, writeBreak},
        {"DBR1", 15, 14, kDbr1, kAny, kBothGenerations, readBreak, writeBreak},
        {"DBCON", 15, 14, kDbcon, kAny, kBothGenerations, readBreak, writeBreak},
        {"IBCR0", 15, 14, kIbcr0, kAny, kBothGenerations, readBreak, writeBreak},
        {"IBCR1", 15, 14, kIbcr1, kAny, kBothGenerations, readBreak, writeBreak},
        // The rest of coprocessor 15 register 14 holds what was written.
        {"CP15 C14", 15, 14, kAny, kAny, kBothGenerations, readBreak, writeBreak},
    };
    return rows;
}

// Re-derives which debug events can fire after a write to DCSR, the
// breakpoint registers or DBCON. The memory hook for data breakpoints is
// installed outside the emulation (stop for a resync).
void DebugUnit::update() {
    using namespace xscale::cp15;
    bool global = dcsr_ & xscale::cp14::DCSR_GE; // debug enabled, monitor mode
    insnBreakpoints_ = global && ((cp15_[kIbcr0] | cp15_[kIbcr1]) & IBCR_E);
    uint32_t dbcon = cp15_[kDbcon];
    dataBreakpoints_ = global && (dbcon & ((dbcon & DBCON_M) ? 0x3u : 0xFu));
    if (dataBreakpoints_ != dataHookWanted_) {
        dataHookWanted_ = dataBreakpoints_;
        if (core_.inCall)
            core_.stop = CpuCore::Stop::Resync;
        else
            applyDataHook();
    }
}

void DebugUnit::applyDataHook() {
    if (dataHookWanted_ && !dataHook_) {
        uc_hook_add(core_.uc, &dataHook_, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(&DebugUnit::hookData), this, 1, 0);
        core_.mirror.invalidateAllCode(); // translations made without the hook
    } else if (!dataHookWanted_ && dataHook_) {
        uc_hook_del(core_.uc, dataHook_);
        dataHook_ = 0;
        core_.mirror.invalidateAllCode();
    }
}

bool DebugUnit::checkBeforeInstruction(uint32_t address) {
    if (dataEventPending_) {
        dataEventPending_ = false;
        enterDebugAbort(arm::kVectorDataAbort, dataEventPc_ + 8, xscale::cp14::MOE_DATA_BREAKPOINT);
        return true;
    }
    if (insnBreakpoints_ && (core_.reg(UC_ARM_REG_CPSR) & kModeMask) != kModeAbort) {
        uint32_t b0 = cp15_[kIbcr0], b1 = cp15_[kIbcr1];
        using xscale::cp15::IBCR_E;
        if (((b0 & IBCR_E) && ((b0 ^ address) & ~IBCR_E) == 0) ||
            ((b1 & IBCR_E) && ((b1 ^ address) & ~IBCR_E) == 0)) {
            enterDebugAbort(arm::kVectorPrefetchAbort, address + 4,
                            xscale::cp14::MOE_INSTRUCTION_BREAKPOINT);
            return true;
        }
    }
    return false;
}

bool DebugUnit::takePendingDataEvent() {
    if (!dataEventPending_) return false;
    dataEventPending_ = false;
    enterDebugAbort(arm::kVectorDataAbort, dataEventPc_ + 8, xscale::cp14::MOE_DATA_BREAKPOINT);
    return true;
}

// One data breakpoint comparator: enable field (1 store, 2 any, 3 load).
bool DebugUnit::comparatorHits(uint32_t enable, bool store, uint32_t address, unsigned size,
                               uint32_t dbr, uint32_t mask) {
    if (enable == 0 || (enable == 1 && !store) || (enable == 3 && store)) return false;
    if (mask) return ((address ^ dbr) & ~mask) == 0;
    return dbr - address < size;
}

void DebugUnit::hookData(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                         void* user) {
    auto* d = static_cast<DebugUnit*>(user);
    if (!d->dataBreakpoints_ || d->dataEventPending_) return;
    bool store = type == UC_MEM_WRITE;
    const uint32_t mode = d->core_.reg(UC_ARM_REG_CPSR) & kModeMask;
    // An access to a region the mirror hides, or one user mode may not
    // make, faults; it is no access.
    if (d->core_.mirror.refusesAt(address, store, mode == kModeUser)) return;
    if (mode == kModeAbort) return;
    uint32_t dbcon = d->cp15_[kDbcon];
    uint32_t a = uint32_t(address);
    unsigned n = unsigned(size);
    bool hit;
    if (dbcon & xscale::cp15::DBCON_M) // DBR1 masks DBR0
        hit = comparatorHits(dbcon & 3, store, a, n, d->cp15_[kDbr0], d->cp15_[kDbr1]);
    else
        hit = comparatorHits(dbcon & 3, store, a, n, d->cp15_[kDbr0], 0) ||
              comparatorHits((dbcon >> 2) & 3, store, a, n, d->cp15_[kDbr1], 0);
    if (!hit) return;
    // The access completes; the abort is taken before the next instruction,
    // with lr pointing 8 bytes past the accessing one.
    d->dataEventPending_ = true;
    d->dataEventPc_ = d->core_.reg(UC_ARM_REG_PC);
}

// A debug event: FSR.D set, DCSR.MOE = method of entry, abort mode.
void DebugUnit::enterDebugAbort(uint32_t vector, uint32_t lr, uint32_t moe) {
    uint32_t fsr = 0;
    using namespace xscale;
    core_.cpRegRead(cp15::FSR.crn, 0, 0, 0, fsr);
    core_.cpRegWrite(cp15::FSR.crn, 0, 0, 0,
                     (fsr & ~cp15::FSR_STATUS_MASK) | cp15::FSR_D | cp15::FSR_DEBUG_STATUS);
    dcsr_ = (dcsr_ & ~cp14::DCSR_MOE_MASK) | (moe << cp14::DCSR_MOE_SHIFT);
    core_.enterException(vector, kModeAbort, lr, false);
}

} // namespace sim
