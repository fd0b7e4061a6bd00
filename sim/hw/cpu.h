// The emulated XScale core (Unicorn), running the program's ARM routines and
// the simulated kernel's own exception handlers. Its parts live in
// sim/hw/cpu/: the core with exception entry and the run loop
// (core.h), the mirror of the translation tables (mirror.h), the coprocessor
// registers as named rows (coproc.h) and the debug unit (debug_unit.h).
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
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/armblob.h"
#include "sim/handheld.h"

namespace sim {

class CpuCore;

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

    // How code entered with enter() left the core.
    struct Departure {
        enum class End {
            Running,  // still running when its instructions were spent
            Returned, // came back to the return address after all
            Failed,   // faulted, or could not be started
            Kernel,   // entered a Linux kernel: R + 0x8000 with the MMU off and
                      // r2 = R + 0x100 (the tag list), R a start in RAM
        };
        End end = End::Failed;
        uint32_t pc = 0;
        uint32_t cpsr = 0;
        uint32_t r[16] = {};
        uint32_t control = 0; // coprocessor 15 register 1
        uint32_t pid = 0;     // coprocessor 15 register 13
        std::string detail;   // why it failed
    };

    // Enters code that never returns (the hand-off to a loaded kernel) as
    // call() runs a routine: the arguments in r0..r3 and on the stack, the
    // mode of the calling thread (privileged: system mode, the mode of a
    // thread in kernel mode; else user mode) and the interrupt masks as the
    // core has them, lr = the return address, so that code which does come
    // back is recognised. The core runs until it has executed instructions
    // (0: the call budget), faults, comes back or enters a Linux kernel
    // (then the handheld stops: the core takes no more calls); what the code
    // did to the core and the tables stays as it left it.
    Departure enter(uint32_t entry, std::initializer_list<uint32_t> args, uint64_t instructions = 0,
                    bool privileged = true);

    // Whether code entered with enter() has jumped into a Linux kernel.
    bool handedToKernel() const;

    // What the platform's cpu::armEnter() does once enter() is over: the
    // program has given the machine away, so the handler must not return
    // (the host ends the process; a test may throw). Without one, or if it
    // returns, the process ends.
    using HandOverHandler = std::function<void(const Departure&)>;
    void setHandOverHandler(HandOverHandler handler) { handOver_ = std::move(handler); }
    const HandOverHandler& handOverHandler() const { return handOver_; }

    // A load or store that the simulated kernel executes at pc (a driver
    // touching a register), so that the debug unit sees it: the driver's
    // routine, the access instruction (insn, or for 0 the plain load or store
    // of size and direction; r0 the value, r1 the address) and a return
    // behind it, stands at pc for the moment and runs in system mode on the
    // kernel's uncached alias of the physical address. value is the value
    // stored, or receives the value loaded. Returns false, having done
    // nothing, when no breakpoint is armed or pc is not in mapped memory:
    // the caller then performs the access on the bus itself.
    bool kernelAccess(uint32_t pc, uint32_t pa, unsigned size, bool write, uint32_t& value,
                      uint32_t insn = 0);

    // While the program's threads wait (sleeps, tick waits): a pending,
    // unmasked interrupt enters through the vectors as on the chip, from the
    // system's idle loop, and its handlers run. Nothing happens while a call
    // is set up or running (the core takes interrupts within the run).
    void takeInterrupts();
    // Whether a call running on the core (or being set up) will take an
    // interrupt at its next block: one is pending that the core's masks
    // allow.
    bool interruptWaiting();

    // Main ID register of the core model.
    uint32_t mainId() const;

    // Number of IRQ / FIQ exceptions the core has taken (tests).
    uint64_t irqCount() const { return irqCount_; }
    uint64_t fiqCount() const { return fiqCount_; }

    // Number of calls that ended with an error (fault, runaway, bad entry).
    uint64_t failedCalls() const { return failedCalls_; }

    // Of a run of failures (calls, entries, driver accesses, interrupts
    // taken while the program waits) with no success between them, only the
    // first is written to standard error. A handheld whose own interrupt
    // handling keeps failing cannot run at all: after this many such
    // failures in a row (an interrupt's handlers faulting, in a call or
    // while the program waits) it stops. Once stopped, every call fails at
    // once without a word, no interrupt is taken, and the stop handler gets
    // one message saying why; without a handler the message goes to
    // standard error and the process ends.
    static constexpr unsigned kStopAfterFailures = 32;
    using StopHandler = std::function<void(const std::string& message)>;
    void setStopHandler(StopHandler handler) { stopHandler_ = std::move(handler); }
    bool stopped() const { return stopped_; }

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

    // The core itself, for a loaded executable's process (sim/os/exe_process.h),
    // which runs its threads on it.
    CpuCore& core() { return *impl_; }

    // Rebuilds the whole mirror from the tables (after changes made without
    // the mapping listener, e.g. a new table base).
    void remapAll();

  private:
    friend class CpuCore;
    Handheld& machine_;
    std::unique_ptr<CpuCore> impl_;
    uint32_t programCodeBase_ = 0;
    uint64_t irqCount_ = 0;
    uint64_t fiqCount_ = 0;
    uint64_t failedCalls_ = 0;
    HandOverHandler handOver_;
    // A failure of the core: counted, the first of a run written out, and
    // the handheld stopped when the system's own part of it grows too long.
    void failed(const std::string& what, bool system);
    static std::string describe(const char* format, ...) __attribute__((format(printf, 1, 2)));
    unsigned failures_ = 0;       // in a row
    unsigned systemFailures_ = 0; // of those, the system's interrupt handling
    std::string firstSystemFailure_;
    bool stopped_ = false;
    StopHandler stopHandler_;
};

} // namespace sim
