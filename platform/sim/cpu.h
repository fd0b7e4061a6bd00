// The emulated XScale core (Unicorn), running the program's ARM routines and
// the simulated kernel's own exception handlers.
//
// Unicorn runs with its MMU off: its address space is a mirror of the
// translation tables in simulated RAM (every mapped page of the tables appears
// at its virtual address, backed by the bus's host storage or by callbacks
// into the bus for register blocks). Addresses below 32 MB are mirrored from
// the slot that the PID register selects, as the fast context switch
// extension relocates them on the chip. The mirror follows the tables through
// the Mmu's mapping listener.
//
// Coprocessor state that the core model lacks or that must not reach the
// emulator (control register, table base and PID updates, coprocessor 14,
// the debug registers of coprocessor 15 register 14) is served by trapping
// the instructions. Interrupts enter through the high vector page at block
// boundaries while the core's mask bits allow.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/armblob.h"
#include "platform/sim/handheld.h"

namespace sim {

class Cpu {
  public:
    explicit Cpu(Handheld& machine);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // Loads the program's ARM module into the program's slot (the code of
    // \brelk.exe) and returns the device address of its first byte (a slot-0
    // address below 32 MB), or 0 when no memory could be had. The first
    // module loaded becomes programCodeBase().
    uint32_t loadProgramCode(const ArmBlob& blob);
    uint32_t programCodeBase() const { return programCodeBase_; }

    // Runs the routine at entry with the ARM calling convention; privileged
    // selects system mode, otherwise user mode. Returns r0, or 0xFFFFFFFF when
    // the routine faulted, ran away or could not be started (logged).
    uint32_t call(uint32_t entry, std::initializer_list<uint32_t> args, bool privileged);

    // A load or store that the simulated kernel executes at pc (a driver
    // touching a register), so that the debug unit sees it: the access
    // instruction stands at pc for the moment and runs in system mode on the
    // kernel's uncached alias of the physical address. value is the value
    // stored, or receives the value loaded. Returns false, having done
    // nothing, when no data breakpoint is armed or pc is not in mapped
    // memory: the caller then performs the access on the bus itself.
    bool kernelAccess(uint32_t pc, uint32_t pa, unsigned size, bool write, uint32_t& value);

    // Main ID register of the core model.
    uint32_t mainId() const;

    // Number of IRQ / FIQ exceptions the core has taken (tests).
    uint64_t irqCount() const { return irqCount_; }
    uint64_t fiqCount() const { return fiqCount_; }

    // Number of calls that ended with an error (fault, runaway, bad entry).
    uint64_t failedCalls() const { return failedCalls_; }

    // The value last written to coprocessor 15 register 1 (control), which is
    // recorded but never applied to the emulator.
    uint32_t controlRegister() const;
    // Coprocessor register state as the trapping code holds it: coprocessor
    // 14 (crn, crm) and the debug registers of coprocessor 15 register 14
    // (crm). Reads have the side effects of a read by the core (none).
    uint32_t cp14Register(unsigned crn, unsigned crm);
    uint32_t cp15DebugRegister(unsigned crm) const;

    // The CPSR mask bits (I, F: bits 7, 6) that the next call starts with.
    uint32_t interruptMasks() const;

    // Device address of a label of the simulated kernel's ARM code, 0 when
    // it has none.
    uint32_t kernelSymbol(const char* label) const;

    // Instructions one call may execute before it is stopped as a runaway
    // (0: the default, 20 million: about 50 ms of the core's time).
    void setInstructionBudget(uint64_t instructions);

    // Rebuilds the whole mirror from the tables (after changes made without
    // the mapping listener, e.g. a new table base).
    void remapAll();

  private:
    struct Impl;
    Handheld& machine_;
    std::unique_ptr<Impl> impl_;
    uint32_t programCodeBase_ = 0;
    uint64_t irqCount_ = 0;
    uint64_t fiqCount_ = 0;
    uint64_t failedCalls_ = 0;
};

} // namespace sim
