// The XScale debug unit in monitor mode: the breakpoint registers of
// coprocessor 15 register 14 (DBR0, DBR1, DBCON, IBCR0, IBCR1) and the debug
// control and status register DCSR of coprocessor 14. Instruction
// breakpoints are checked before each instruction, data breakpoints through
// a memory hook that is installed only while a comparator is armed; an event
// enters the abort mode through the prefetch or data abort vector with
// FSR.D set and DCSR.MOE telling the method of entry.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <span>

#include "platform/regs/xscale.h"
#include "sim/hw/cpu/coproc.h"

namespace sim {

class CpuCore;

class DebugUnit {
  public:
    explicit DebugUnit(CpuCore& core) : core_(core) {}

    // Coprocessor 15 register 14 by CRm.
    static constexpr unsigned kDbr0 = xscale::cp15::DBR0.crm, kDbr1 = xscale::cp15::DBR1.crm,
                              kDbcon = xscale::cp15::DBCON.crm, kIbcr0 = xscale::cp15::IBCR0.crm,
                              kIbcr1 = xscale::cp15::IBCR1.crm;

    static std::span<const CoprocRow> rows();

    uint32_t cp15Register(unsigned crm) const { return cp15_[crm & 15]; }
    uint32_t dcsr() const { return dcsr_; }

    bool dataBreakpointsArmed() const { return dataBreakpoints_; }
    bool insnBreakpointsArmed() const { return insnBreakpoints_; }

    // Installs or removes the memory hook outside the emulation, as the
    // comparators last asked.
    void applyDataHook();

    // Before the instruction at address: a debug event to take (an
    // instruction breakpoint, or a data breakpoint hit by the previous
    // instruction). Returns true when the exception has been entered.
    bool checkBeforeInstruction(uint32_t address);
    // Whether checkBeforeInstruction can find an event at all.
    bool eventsPossible() const { return dataEventPending_ || insnBreakpoints_; }
    // At the end of a run: a data breakpoint hit by the last access before
    // the exit. Returns true when the exception has been entered.
    bool takePendingDataEvent();
    void clearPendingDataEvent() { dataEventPending_ = false; }

  private:
    void update();
    void enterDebugAbort(uint32_t vector, uint32_t lr, uint32_t moe);
    static bool comparatorHits(uint32_t enable, bool store, uint32_t address, unsigned size,
                               uint32_t dbr, uint32_t mask);
    static void hookData(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                         void* user);

    CpuCore& core_;
    uint32_t cp15_[16] = {}; // c14 by CRm: DBR0 c0, DBR1 c3, DBCON c4, IBCR c8/c9
    uint32_t dcsr_ = 0;
    bool insnBreakpoints_ = false; // an IBCR is enabled and DCSR.GE is set
    bool dataBreakpoints_ = false; // DBCON enables a comparator and DCSR.GE is set
    uc_hook dataHook_ = 0;
    bool dataHookWanted_ = false;
    bool dataEventPending_ = false;
    uint32_t dataEventPc_ = 0;
};

} // namespace sim
