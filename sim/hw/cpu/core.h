// The emulated XScale core: the Unicorn engine, the call state, exception
// entry and the run loop. The parts it is made of live beside it: the table
// mirror (mirror.h), the coprocessor registers (coproc.h) and the debug unit
// (debug_unit.h).
//
// Traps: a code hook sees every instruction before it executes: it counts it
// (the instruction budget, the fast clock's cycles), lets the debug unit take
// a pending event, and serves the coprocessor accesses that a row of coproc.h
// or debug_unit.h claims. Those are looked for once per code page (the
// mirror's mayTrap), so the word of any other instruction is never read.
// The hook stays on every instruction: with it the emulator keeps the pc
// exact at a faulting access, which it otherwise leaves at the block's start.
// Instructions the core model rejects reach the invalid-instruction hook:
// coprocessor 15 accesses from user mode are performed there (the simulated
// kernel lets the program touch the coprocessor from user mode), and so are
// accesses to coprocessors that are not there (a read gives 0); any other
// instruction is skipped, or, where undefined instructions end the run
// (undefinedEndsRun: a process whose kernel ends it for one), ends the run
// with the pc at the instruction.
//
// Privilege: the tables' view is mapped with user mode's permissions
// (mirror.h). An access they refuse reaches the protection hook, which lets
// a privileged mode's access complete; user mode's is a permission abort
// (fault status: section or page permission).
//
// Interrupts: at every block boundary, when the core's I or F bit is clear,
// the interrupt lines are examined and the exception is entered as on the
// chip: IRQ (or FIQ) mode, banked lr = next instruction + 4, spsr = the old
// cpsr, I (and F) set, pc = the high vector.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <string>

#include "sim/hw/cpu.h"
#include "sim/hw/cpu/arm.h"
#include "sim/hw/cpu/coproc.h"
#include "sim/hw/cpu/debug_unit.h"
#include "sim/hw/cpu/mirror.h"

namespace sim {

class IntController;

// Whether the emulator's stores to RAM go without its page-collection
// allocations (page_collection.cpp, which the core's start-up links in).
bool storePagesLight();
// Page collections the emulator has taken through the program's functions:
// whether it calls them at all.
uint64_t pageCollectionsTaken();

// Return address of every call: never mapped, recognised as an exit.
constexpr uint32_t kReturnAddress = 0xFFFFFFF0;
// Instructions one call may execute before it is stopped as a runaway.
constexpr uint64_t kDefaultInstructionBudget = 20'000'000;

class CpuCore {
  public:
    CpuCore(Cpu& cpu, Handheld& machine);
    ~CpuCore();

    Cpu& self;
    Handheld& m;
    uc_engine* uc = nullptr;
    uint32_t mainId = 0;
    bool generation2 = true; // XScale core generation (PXA27x: 2)
    uint32_t coreMhz = 416;

    TableMirror mirror;
    CoprocRegisters regs;
    DebugUnit debug;

    // ---- Call state ----
    enum class Stop { None, Fault, Runaway, Resync, Kernel };
    Stop stop = Stop::None;
    // The ARM Linux kernel entry was reached (kernelEntryAt): the run has
    // ended and the core takes no more calls.
    bool enteredKernel = false;
    bool inCall = false;
    // A call, an entry or a driver access is being set up or is running: an
    // interrupt cannot be taken on its own now (the core takes it within
    // the run).
    unsigned busy = 0;
    uint64_t executed = 0;
    uint64_t budget = kDefaultInstructionBudget;
    uint64_t pendingCycles = 0; // executed but not yet added to the fast clock
    uint64_t clockMark = 0;     // executed when pendingCycles last took the count
    // The run takes no virtual time (the system's interrupt work while the
    // program waits: a tick wait still ends on its tick).
    bool untimed = false;
    unsigned blocksSinceUpdate = 0;
    uint32_t masks = 0; // I and F that the next call starts with
    // The interrupt controller, whose lines the block hook reads (the
    // devices' own, found on the first block).
    IntController* icu = nullptr;
    uint32_t stackTop = 0;
    uint32_t exceptionStacks = 0; // kernel virtual address of the mode stacks
    uint32_t kernelVa = 0;
    uint32_t abortExit = 0;
    uint64_t faultAddress = 0;
    bool faultAddressValid = false;
    // An undefined instruction ends the run instead of being skipped.
    bool undefinedEndsRun = false;
    // The vector of the last abort entered (prefetch or data abort), and
    // whether a data abort's access was a write.
    uint32_t abortVector = 0;
    bool abortWrite = false;
    // The last run ended at an undefined instruction (undefinedEndsRun).
    bool endedUndefined = false;

    // Registers of the core and of the emulator's coprocessor 15 model.
    uint32_t reg(int id);
    void setReg(int id, uint32_t v);
    bool cpRegRead(unsigned crn, unsigned crm, unsigned opc1, unsigned opc2, uint32_t& value);
    void cpRegWrite(unsigned crn, unsigned crm, unsigned opc1, unsigned opc2, uint32_t value);

    // Core cycles since the clock started; the fast clock's advance by the
    // core's own work.
    uint64_t coreCycles();
    void advanceClock(bool force);
    // Adds the instructions executed since the last time to pendingCycles
    // (one cycle each).
    void countCycles() {
        pendingCycles += executed - clockMark;
        clockMark = executed;
    }

    // The row that serves a coprocessor access, or null.
    const CoprocRow* trappedRow(const arm::CoprocInsn& c) const;
    // A coprocessor 14 register as a read by the core gives it.
    uint32_t cp14Read(unsigned crn, unsigned crm);

    void enterException(uint32_t vector, uint32_t mode, uint32_t lr, bool maskFiq);

    // The addresses where a run ends: the return address and the kernel's
    // exit for exceptions that end a call.
    void setExits();
    // Whether the instruction at pc, with the MMU off, is the entry of an
    // ARM Linux kernel as the boot protocol enters it: R + 0x8000 with
    // r2 = R + 0x100 (the tag list) for a start R in RAM.
    [[gnu::noinline]] bool kernelEntryAt(uint32_t pc);

    // Mode (system or user) and the masks as they stand, the arguments in
    // r0..r3 and on the stack, the return address; the mirror brought up to
    // date. False when the stack is not mapped.
    bool prepareCall(std::initializer_list<uint32_t> args, bool privileged);

    // Starts the simulated kernel's system tick: OS timer match 0 every
    // millisecond (source 26, unmasked), served by its IRQ handler.
    void startSystemTick();
    // While the program waits, a system tick that is the only interrupt and
    // would go straight to the kernel's own handler waits for the next call
    // on the core (which takes it at once), as a kernel's idle loop sleeps
    // through ticks that no one waits for: a thousand runs of the core a
    // second would only cost time. Ticks are caught up then.
    bool tickCanWait();

    // One call into the core: returns null, or why the run failed.
    const char* runCall(uint32_t pc, uint32_t extraExit, char* detail, size_t detailSize);

    // Whether the core is in an interrupt's handler (IRQ or FIQ mode, or an
    // abort or undefined instruction taken from one): a failure now is the
    // system's, not the routine's that was running.
    bool inInterruptPath();

    // The sources the kernel's handlers masked (sim_masked, sim_masked2)
    // whose devices have let go of their lines are unmasked again, as their
    // driver threads would once they have served them: after the
    // interrupted call, and whenever the program waits.
    void unmaskServedSources();

    // Set-up.
    uint32_t kernelAlias(uint32_t pa);
    void copyToPhys(uint32_t pa, const unsigned char* data, uint32_t size);
    void loadKernel();
    void resetExceptionStacks();
    void allocateExceptionStacks();
    uint32_t mapSlotPages(uint32_t from, uint32_t count, uint32_t& pa);
    bool ensureStack();

  private:
    uint32_t registerWindow();
    uint32_t freeSlotRange(uint32_t from, uint32_t count);
    void writeRd(unsigned rd, uint32_t value);
    uint32_t readRd(unsigned rd, uint64_t address);
    void serve(const CoprocRow& row, const arm::CoprocInsn& c, uint64_t address);
    void userCp15(const arm::CoprocInsn& c, uint64_t address);
    [[gnu::noinline]] void codeChecks(uint64_t address, uint32_t size);
    [[gnu::noinline]] void trap(uint64_t address);
    const char* run(uint32_t pc, uint32_t extraExit, char* detail, size_t detailSize);
    bool enterAbort(uc_err err, uint32_t pc, bool denied);
    static uc_err asUnmapped(uc_err err);

    static void hookCode(uc_engine* uc, uint64_t address, uint32_t size, void* user);
    static void hookBlock(uc_engine*, uint64_t address, uint32_t, void* user);
    static void hookTranslated(uc_engine*, uc_tb* block, uc_tb*, void* user);
    static bool hookInvalid(uc_engine*, void* user);
    static void hookInterrupt(uc_engine* uc, uint32_t intno, void* user);
    static bool hookUnmapped(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* user);
    static bool hookProtected(uc_engine* uc, uc_mem_type type, uint64_t address, int size,
                              int64_t value, void* user);
};

} // namespace sim
