// The public face of the emulated XScale core (sim/hw/cpu.h): start-up
// of the engine, calls of the program's routines, the simulated kernel's
// driver accesses and the hand-off to code that never returns. The core
// itself is CpuCore (core.h).
#include "sim/hw/cpu.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/handheld.h"
#include "sim/hw/cpu/core.h"
#include "sim/hw/devices.h"
#include "sim/hw/mmu.h"

// The simulated kernel's exception handlers (sim/os/kernel.S).
extern const ArmBlob simkernel_blob;

namespace sim {

using namespace arm;

namespace {

// Marks the core busy for a call being set up and run.
struct Busy {
    CpuCore& core;
    explicit Busy(CpuCore& c) : core(c) { core.busy++; }
    ~Busy() { core.busy--; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// The driver's routine planted at its pc: the access, then the return.
constexpr uint32_t kReturn = 0xE1A0F00E; // mov pc, lr

uint32_t plainAccess(unsigned size, bool write) {
    // ldr / str, ldrh / strh, ldrb / strb  r0, [r1]
    switch (size) {
    case 1: return write ? 0xE5C10000 : 0xE5D10000;
    case 2: return write ? 0xE1C100B0 : 0xE1D100B0;
    default: return write ? 0xE5810000 : 0xE5910000;
    }
}

} // namespace

// ===================================================================== Cpu

Cpu::Cpu(Handheld& machine) : machine_(machine), impl_(std::make_unique<CpuCore>(*this, machine)) {
    CpuCore& p = *impl_;
    if (!p.uc) return;
    std::lock_guard lock(machine.machineLock());
    p.loadKernel();
    // Calls end when the core reaches the return address, or the kernel's
    // exit for exceptions that end a call.
    uc_ctl_exits_enable(p.uc);
    p.setExits();
    p.mirror.remapAll();
    machine.mmu().setMappingListener(
        [this](uint32_t va, uint32_t size) { impl_->mirror.onMappingChanged(va, size); });
    p.allocateExceptionStacks();
    if (machine.options().programCode) loadProgramCode(*machine.options().programCode);
    p.ensureStack();
    if (p.mirror.vectorsPresent()) p.startSystemTick();
}

Cpu::~Cpu() {
    // The tables may still change while later parts close; stop following.
    machine_.mmu().setMappingListener(nullptr);
}

uint32_t Cpu::loadProgramCode(const ArmBlob& blob) {
    std::lock_guard lock(machine_.machineLock());
    if (!impl_->uc) return 0;
    // Room for the module and for any label past its stored bytes
    // (zero-initialised data), plus one zero page.
    unsigned long extent = blob.size;
    for (unsigned long i = 0; i < blob.symbolCount; i++)
        extent = std::max(extent, blob.symbols[i].offset);
    uint32_t pages = uint32_t((extent + kPageSize - 1) / kPageSize) + 1;
    uint32_t pa = 0;
    uint32_t va = impl_->mapSlotPages(0x00010000, pages, pa);
    if (va == 0) {
        std::fprintf(stderr, "cpu: no memory for the program's code (%u pages)\n", pages);
        return 0;
    }
    impl_->copyToPhys(pa, blob.code, uint32_t(blob.size));
    if (programCodeBase_ == 0) programCodeBase_ = va;
    return va;
}

uint32_t Cpu::call(uint32_t entry, std::initializer_list<uint32_t> args, bool privileged) {
    std::lock_guard lock(machine_.machineLock());
    CpuCore& p = *impl_;
    auto fail = [&](const char* why) {
        failed(describe("call of %08x failed: %s", entry, why), false);
        return 0xFFFFFFFFu;
    };
    if (stopped_) {
        failedCalls_++;
        return 0xFFFFFFFFu;
    }
    if (!p.uc) return fail("no processor");
    if (p.inCall) return fail("the processor is busy");
    if (p.enteredKernel) return fail("the machine has been handed to a kernel");
    if (!p.ensureStack()) return fail("no stack");
    Busy busy(p);
    if (!p.prepareCall(args, privileged)) return fail("stack not mapped");

    char detail[96];
    const char* failure = p.runCall(entry, 0, detail, sizeof detail);
    if (failure) {
        const bool system = p.inInterruptPath();
        p.resetExceptionStacks();
        failed(describe("call of %08x failed: %s", entry, failure), system);
        return 0xFFFFFFFFu;
    }
    p.masks = p.reg(UC_ARM_REG_CPSR) & (kI | kF);
    failures_ = systemFailures_ = 0;
    return p.reg(UC_ARM_REG_R0);
}

Cpu::Departure Cpu::enter(uint32_t entry, std::initializer_list<uint32_t> args,
                          uint64_t instructions, bool privileged) {
    std::lock_guard lock(machine_.machineLock());
    CpuCore& p = *impl_;
    Departure d;
    auto fail = [&](const char* why) {
        failed(describe("entering %08x failed: %s", entry, why), false);
        d.end = Departure::End::Failed;
        d.detail = why;
        return d;
    };
    if (stopped_) return fail("the handheld has stopped");
    if (!p.uc) return fail("no processor");
    if (p.inCall) return fail("the processor is busy");
    if (p.enteredKernel) return fail("the machine has been handed to a kernel");
    if (!p.ensureStack()) return fail("no stack");
    Busy busy(p);
    if (!p.prepareCall(args, privileged)) return fail("stack not mapped");

    uint64_t callBudget = p.budget;
    if (instructions)
        p.budget = instructions;
    else if (p.budget == kDefaultInstructionBudget)
        // Room for the copy of the whole RAM with the MMU off, one word per
        // four instructions.
        p.budget += 2 * uint64_t(machine_.devices().ramSize());
    char detail[96];
    const char* failure = p.runCall(entry, 0, detail, sizeof detail);
    bool spent = p.executed > p.budget;
    p.budget = callBudget;

    for (unsigned i = 0; i < 16; i++)
        d.r[i] = p.reg(regId(i));
    d.pc = p.reg(UC_ARM_REG_PC);
    d.cpsr = p.reg(UC_ARM_REG_CPSR);
    d.control = p.regs.control;
    d.pid = machine_.mmu().pidRegister();
    p.masks = d.cpsr & (kI | kF);
    if (!failure || p.enteredKernel) failures_ = systemFailures_ = 0;
    if (p.enteredKernel) {
        d.end = Departure::End::Kernel;
    } else if (!failure) {
        d.end = Departure::End::Returned;
    } else if (spent) {
        d.end = Departure::End::Running;
    } else {
        failedCalls_++;
        d.end = Departure::End::Failed;
        d.detail = failure;
    }
    return d;
}

bool Cpu::handedToKernel() const {
    return impl_->enteredKernel;
}

uint32_t Cpu::mainId() const {
    return impl_->mainId;
}

uint32_t Cpu::controlRegister() const {
    return impl_->regs.control;
}

uint32_t Cpu::cp14Register(unsigned crn, unsigned crm) {
    std::lock_guard lock(machine_.machineLock());
    return impl_->cp14Read(crn & 15, crm & 15);
}

uint32_t Cpu::cp15DebugRegister(unsigned crm) const {
    return impl_->debug.cp15Register(crm);
}

uint32_t Cpu::interruptMasks() const {
    return impl_->masks;
}

uint32_t Cpu::kernelSymbol(const char* label) const {
    long off = simkernel_blob.offsetOf(label);
    if (off < 0 || impl_->kernelVa == 0) return 0;
    return impl_->kernelVa + uint32_t(off);
}

bool Cpu::kernelAccess(uint32_t pc, uint32_t pa, unsigned size, bool write, uint32_t& value,
                       uint32_t insn) {
    std::lock_guard lock(machine_.machineLock());
    CpuCore& p = *impl_;
    if (!p.uc || p.inCall || p.busy || p.enteredKernel || stopped_ || (pc & 3) != 0) return false;
    if (!p.debug.dataBreakpointsArmed() && !p.debug.insnBreakpointsArmed()) return false;
    if (size != 1 && size != 2 && size != 4) return false;
    // The driver's view of the register or memory: the kernel's uncached
    // alias where there is one, else its cached one.
    uint32_t va = p.kernelAlias(pa);
    if (va == 0) return false;
    if (auto t = machine_.mmu().translate(va + 0x20000000); t && *t == pa) va += 0x20000000;
    uint8_t* code = p.mirror.hostAt(pc);
    if (!code || p.mirror.hostAt(pc + 4) != code + 4 || !p.ensureStack()) return false;
    Busy busy(p);

    // The driver's routine: the access at pc and its return at pc + 4, so
    // that an instruction breakpoint at either address meets it.
    const uint32_t routine[2] = {insn ? insn : plainAccess(size, write), kReturn};
    uint32_t saved[2];
    std::memcpy(saved, code, sizeof saved);
    std::memcpy(code, routine, sizeof routine);
    uc_ctl_remove_cache(p.uc, pc, uint64_t(pc) + 8);

    p.mirror.follow();
    p.setReg(UC_ARM_REG_CPSR, kModeSystem | p.masks);
    p.setReg(UC_ARM_REG_R0, value);
    p.setReg(UC_ARM_REG_R1, va);
    p.setReg(UC_ARM_REG_SP, p.stackTop);
    p.setReg(UC_ARM_REG_LR, kReturnAddress);
    char detail[96];
    const char* failure = p.runCall(pc, 0, detail, sizeof detail);

    std::memcpy(code, saved, sizeof saved);
    uc_ctl_remove_cache(p.uc, pc, uint64_t(pc) + 8);
    if (failure) {
        // The access itself may have been made; what followed it failed.
        const bool system = p.inInterruptPath();
        p.resetExceptionStacks();
        failed(describe("driver access at %08x: %s", pc, failure), system);
        return true;
    }
    failures_ = systemFailures_ = 0;
    p.masks = p.reg(UC_ARM_REG_CPSR) & (kI | kF);
    if (!write) value = p.reg(UC_ARM_REG_R0);
    return true;
}

void Cpu::takeInterrupts() {
    std::lock_guard lock(machine_.machineLock());
    CpuCore& p = *impl_;
    if (!p.uc || p.inCall || p.busy || stopped_ || !p.mirror.vectorsPresent()) return;
    // Drivers whose devices have let go of their lines since take them again.
    p.unmaskServedSources();
    const bool fiq = !(p.masks & kF) && machine_.devices().fiqPending();
    const bool irq = !(p.masks & kI) && machine_.devices().irqPending();
    if (!fiq && !irq) return;
    if (!fiq && p.tickCanWait()) return;
    if (!p.ensureStack()) return;
    Busy busy(p);
    p.mirror.follow();

    // The system's idle loop is interrupted: a privileged mode with the
    // masks the program left, and a handler that returns to the return
    // address ends the run.
    p.setReg(UC_ARM_REG_CPSR, kModeSystem | p.masks);
    p.setReg(UC_ARM_REG_SP, p.stackTop);
    p.setReg(UC_ARM_REG_LR, kReturnAddress);
    if (fiq) {
        p.enterException(kVectorFiq, kModeFiq, kReturnAddress + 4, true);
        fiqCount_++;
    } else {
        p.enterException(kVectorIrq, kModeIrq, kReturnAddress + 4, false);
        irqCount_++;
    }
    char detail[96];
    p.untimed = true;
    const char* failure = p.runCall(p.reg(UC_ARM_REG_PC), 0, detail, sizeof detail);
    p.untimed = false;
    if (failure) {
        p.resetExceptionStacks();
        failed(describe("interrupt while the program waits: %s", failure), true);
        return;
    }
    failures_ = systemFailures_ = 0;
}

std::string Cpu::describe(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

void Cpu::failed(const std::string& what, bool system) {
    failedCalls_++;
    // One line for a run of failures: the first says what went wrong.
    if (failures_++ == 0) std::fprintf(stderr, "cpu: %s\n", what.c_str());
    // A routine's own fault is the program's to report. The system's own
    // interrupt handling failing again and again is a handheld that cannot
    // run at all (its vectors, its handlers' memory or stacks are gone): it
    // stops rather than fail for ever.
    if (!system) return;
    if (systemFailures_++ == 0) firstSystemFailure_ = what;
    if (systemFailures_ < kStopAfterFailures) return;
    stopped_ = true;
    const std::string message =
        "cpu: the system's interrupt handling failed " + std::to_string(systemFailures_) +
        " times in a row, the first time: " + firstSystemFailure_ + "; the handheld stops";
    if (stopHandler_) {
        stopHandler_(message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

bool Cpu::interruptWaiting() {
    std::lock_guard lock(machine_.machineLock());
    CpuCore& p = *impl_;
    if (!p.uc || !(p.inCall || p.busy) || stopped_ || !p.mirror.vectorsPresent()) return false;
    const uint32_t cpsr = p.reg(UC_ARM_REG_CPSR);
    return (!(cpsr & kF) && machine_.devices().fiqPending()) ||
           (!(cpsr & kI) && machine_.devices().irqPending());
}

void Cpu::setInstructionBudget(uint64_t instructions) {
    impl_->budget = instructions ? instructions : kDefaultInstructionBudget;
}

void Cpu::remapAll() {
    std::lock_guard lock(machine_.machineLock());
    if (impl_->uc) impl_->mirror.remapAll();
}

} // namespace sim
