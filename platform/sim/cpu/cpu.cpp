// The public face of the emulated XScale core (platform/sim/cpu.h): start-up
// of the engine, calls of the program's routines, the simulated kernel's
// driver accesses and the hand-off to code that never returns. The core
// itself is CpuCore (core.h).
#include "platform/sim/cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sim/cpu/core.h"
#include "platform/sim/devices.h"
#include "platform/sim/handheld.h"
#include "platform/sim/mmu.h"

// The simulated kernel's exception handlers (platform/sim/arm/kernel.S).
extern const ArmBlob simkernel_blob;

namespace sim {

using namespace arm;

// ===================================================================== Cpu

Cpu::Cpu(Handheld& machine) : machine_(machine), impl_(std::make_unique<CpuCore>(*this, machine)) {
    CpuCore& p = *impl_;
    if (!p.uc) return;
    std::lock_guard lock(machine.machineLock());
    p.loadKernel();
    // Calls end when the core reaches the return address, or the kernel's
    // exit for exceptions that end a call.
    uc_ctl_exits_enable(p.uc);
    p.setExits(0);
    p.mirror.remapAll();
    machine.mmu().setMappingListener(
        [this](uint32_t va, uint32_t size) { impl_->mirror.onMappingChanged(va, size); });
    p.allocateExceptionStacks();
    if (machine.options().programCode) loadProgramCode(*machine.options().programCode);
    p.ensureStack();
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
        std::fprintf(stderr, "cpu: call of %08x failed: %s\n", entry, why);
        failedCalls_++;
        return 0xFFFFFFFFu;
    };
    if (!p.uc) return fail("no processor");
    if (p.inCall) return fail("the processor is busy");
    if (p.enteredKernel) return fail("the machine has been handed to a kernel");
    if (!p.ensureStack()) return fail("no stack");
    if (!p.prepareCall(args, privileged)) return fail("stack not mapped");

    char detail[96];
    const char* failure = p.runCall(entry, 0, detail, sizeof detail);
    if (failure) {
        p.resetExceptionStacks();
        return fail(failure);
    }
    p.masks = p.reg(UC_ARM_REG_CPSR) & (kI | kF);
    return p.reg(UC_ARM_REG_R0);
}

Cpu::Departure Cpu::enter(uint32_t entry, std::initializer_list<uint32_t> args,
                          uint64_t instructions, bool privileged) {
    std::lock_guard lock(machine_.machineLock());
    CpuCore& p = *impl_;
    Departure d;
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "cpu: entering %08x failed: %s\n", entry, why);
        failedCalls_++;
        d.end = Departure::End::Failed;
        d.detail = why;
        return d;
    };
    if (!p.uc) return fail("no processor");
    if (p.inCall) return fail("the processor is busy");
    if (p.enteredKernel) return fail("the machine has been handed to a kernel");
    if (!p.ensureStack()) return fail("no stack");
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

bool Cpu::kernelAccess(uint32_t pc, uint32_t pa, unsigned size, bool write, uint32_t& value) {
    std::lock_guard lock(machine_.machineLock());
    CpuCore& p = *impl_;
    if (!p.uc || p.inCall || p.enteredKernel || !p.debug.dataBreakpointsArmed() || (pc & 3) != 0)
        return false;
    if (size != 1 && size != 2 && size != 4) return false;
    // The driver's view of the register or memory: the kernel's uncached
    // alias where there is one, else its cached one.
    uint32_t va = p.kernelAlias(pa);
    if (va == 0) return false;
    if (auto t = machine_.mmu().translate(va + 0x20000000); t && *t == pa) va += 0x20000000;
    uint8_t* code = p.mirror.hostAt(pc);
    if (!code || !p.ensureStack()) return false;

    // ldr / str, ldrh / strh, ldrb / strb  r0, [r1]
    uint32_t insn;
    switch (size) {
    case 1: insn = write ? 0xE5C10000 : 0xE5D10000; break;
    case 2: insn = write ? 0xE1C100B0 : 0xE1D100B0; break;
    default: insn = write ? 0xE5810000 : 0xE5910000; break;
    }
    uint32_t saved;
    std::memcpy(&saved, code, 4);
    std::memcpy(code, &insn, 4);
    uint64_t exits[3] = {kReturnAddress, p.abortExit ? p.abortExit : kReturnAddress,
                         uint64_t(pc) + 4};
    uc_ctl_set_exits(p.uc, exits, 3);
    uc_ctl_remove_cache(p.uc, pc, uint64_t(pc) + 8);

    p.setReg(UC_ARM_REG_CPSR, kModeSystem | p.masks);
    p.setReg(UC_ARM_REG_R0, value);
    p.setReg(UC_ARM_REG_R1, va);
    p.setReg(UC_ARM_REG_SP, p.stackTop);
    p.setReg(UC_ARM_REG_LR, kReturnAddress);
    char detail[96];
    const char* failure = p.runCall(pc, pc + 4, detail, sizeof detail);

    std::memcpy(code, &saved, 4);
    uc_ctl_remove_cache(p.uc, pc, uint64_t(pc) + 8);
    p.setExits(0);
    if (failure) {
        // The access itself has been made; what followed it failed.
        std::fprintf(stderr, "cpu: driver access at %08x: %s\n", pc, failure);
        failedCalls_++;
        p.resetExceptionStacks();
        return true;
    }
    p.masks = p.reg(UC_ARM_REG_CPSR) & (kI | kF);
    if (!write) value = p.reg(UC_ARM_REG_R0);
    return true;
}

void Cpu::setInstructionBudget(uint64_t instructions) {
    impl_->budget = instructions ? instructions : kDefaultInstructionBudget;
}

void Cpu::remapAll() {
    std::lock_guard lock(machine_.machineLock());
    if (impl_->uc) impl_->mirror.remapAll();
}

} // namespace sim
