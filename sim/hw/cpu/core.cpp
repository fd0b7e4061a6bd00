#include "sim/hw/cpu/core.h"

#include <cstdio>
#include <cstring>

#include "platform/regs/blocks.h"
#include "platform/regs/irq.h"
#include "platform/regs/ostimer.h"
#include "platform/regs/xscale.h"
#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/clock.h"
#include "sim/hw/devices.h"
#include "sim/hw/devices/irq.h"
#include "sim/hw/mmu.h"
#include "sim/profile.h"

// The simulated kernel's exception handlers (sim/os/kernel.S).
extern const ArmBlob simkernel_blob;

namespace sim {

using namespace arm;

namespace {

// Exception mode stacks (IRQ, FIQ, abort, undefined + supervisor).
constexpr uint32_t kExceptionStackPages = 4;
// Stack of the program's calls.
constexpr uint32_t kStackPages = 16;
// Unicorn's own exception numbers as its interrupt hook reports them.
constexpr uint32_t kExcpSwi = 2;
// Where the ARM Linux boot protocol enters a kernel: R + 0x8000 for a start
// R of RAM, with the tag list at R + 0x100 in r2.
constexpr uint32_t kKernelEntryOffset = 0x8000;
constexpr uint32_t kTagListOffset = 0x100;

uc_cpu_arm coreModel(const std::string& model) {
    if (model == "pxa262") return UC_CPU_ARM_PXA262;
    if (model == "pxa255") return UC_CPU_ARM_PXA255;
    if (model == "pxa250") return UC_CPU_ARM_PXA250;
    // The PXA270 C5 stepping, as in the handhelds of the profiles.
    return UC_CPU_ARM_PXA270C5;
}

} // namespace

CpuCore::CpuCore(Cpu& cpu, Handheld& machine)
    : self(cpu), m(machine), mirror(machine), debug(*this) {
    const nlohmann::json& profile = machine.profile();
    std::string model = "pxa270";
    if (profile.contains("cpu") && profile["cpu"].contains("model"))
        model = profile["cpu"]["model"].get<std::string>();
    if (profile.contains("cpu")) coreMhz = u32(profile["cpu"], "mhz", 416);
    if (coreMhz == 0) coreMhz = 416;
    if (profile.contains("cp14")) regs.cclkcfg = u32(profile["cp14"], "cclkcfg", regs.cclkcfg);

    storePagesLight(); // keeps page_collection.cpp in every program that runs the core
    if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc) != UC_ERR_OK) {
        std::fprintf(stderr, "cpu: cannot start the emulator\n");
        uc = nullptr;
        return;
    }
    mirror.attach(uc);
    uc_ctl_set_cpu_model(uc, int(coreModel(model)));
    cpRegRead(0, 0, 0, 0, mainId);
    generation2 = ((mainId >> 13) & 7) >= 2;

    mirror.setTrapTest(
        [](void* core, uint32_t word) {
            CoprocInsn c;
            return decodeCoproc(word, c) && static_cast<CpuCore*>(core)->trappedRow(c) != nullptr;
        },
        this);

    uc_hook hook;
    uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&hookCode), this, 1, 0);
    uc_hook_add(uc, &hook, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(&hookTranslated), this,
                1, 0);
    uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&hookBlock), this, 1, 0);
    uc_hook_add(uc, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&hookInvalid), this, 1, 0);
    uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&hookInterrupt), this, 1, 0);
    uc_hook_add(uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&hookUnmapped), this, 1,
                0);
    // The regions the mirror hides while the MMU is off, and those the
    // tables close to user mode, fault as protected memory.
    uc_hook_add(uc, &hook, UC_HOOK_MEM_PROT, reinterpret_cast<void*>(&hookProtected), this, 1, 0);
}

CpuCore::~CpuCore() {
    if (uc) uc_close(uc);
}

// ------------------------------------------------------------------- regs
uint32_t CpuCore::reg(int id) {
    uint32_t v = 0;
    uc_reg_read(uc, id, &v);
    return v;
}

void CpuCore::setReg(int id, uint32_t v) {
    uc_reg_write(uc, id, &v);
}

bool CpuCore::cpRegRead(unsigned crn, unsigned crm, unsigned opc1, unsigned opc2, uint32_t& value) {
    uc_arm_cp_reg r{};
    r.cp = 15, r.crn = crn, r.crm = crm, r.opc1 = opc1, r.opc2 = opc2;
    if (uc_reg_read(uc, UC_ARM_REG_CP_REG, &r) != UC_ERR_OK) return false;
    value = uint32_t(r.val);
    return true;
}

void CpuCore::cpRegWrite(unsigned crn, unsigned crm, unsigned opc1, unsigned opc2, uint32_t value) {
    uc_arm_cp_reg r{};
    r.cp = 15, r.crn = crn, r.crm = crm, r.opc1 = opc1, r.opc2 = opc2, r.val = value;
    uc_reg_write(uc, UC_ARM_REG_CP_REG, &r);
}

// ------------------------------------------------------------------ clock
uint64_t CpuCore::coreCycles() {
    return m.clock().nowNs() * coreMhz / 1000;
}

// In fast mode the core's own work moves virtual time on, one cycle per
// instruction; in real mode the host's time passes by itself.
void CpuCore::advanceClock(bool force) {
    countCycles();
    if (m.clock().mode() != ClockMode::Fast || untimed) {
        pendingCycles = 0;
        return;
    }
    if (pendingCycles < coreMhz && !force) return; // below 1 us
    uint64_t ns = pendingCycles * 1000 / coreMhz;
    if (ns == 0) return;
    pendingCycles -= ns * coreMhz / 1000;
    m.clock().advanceNs(ns);
}

// ------------------------------------------------------------------ traps
const CoprocRow* CpuCore::trappedRow(const CoprocInsn& c) const {
    if (const CoprocRow* row = findCoprocRow(DebugUnit::rows(), c, generation2)) return row;
    return findCoprocRow(CoprocRegisters::rows(), c, generation2);
}

uint32_t CpuCore::cp14Read(unsigned crn, unsigned crm) {
    CoprocInsn c{true, 14, 0, crn, 0, 0, crm};
    const CoprocRow* row = trappedRow(c);
    return row ? row->read(*this, c) : 0;
}

void CpuCore::writeRd(unsigned rd, uint32_t value) {
    if (rd == 15) {
        // MRC to pc: bits 31..28 go to the condition flags.
        uint32_t cpsr = reg(UC_ARM_REG_CPSR);
        setReg(UC_ARM_REG_CPSR, (cpsr & 0x0FFFFFFF) | (value & 0xF0000000));
        return;
    }
    setReg(regId(rd), value);
}

uint32_t CpuCore::readRd(unsigned rd, uint64_t address) {
    if (rd == 15) return uint32_t(address) + 8;
    return reg(regId(rd));
}

// Performs a trapped coprocessor access.
void CpuCore::serve(const CoprocRow& row, const CoprocInsn& c, uint64_t address) {
    if (c.read)
        writeRd(c.rd, row.read(*this, c));
    else
        row.write(*this, c, readRd(c.rd, address));
}

// Runs before every instruction and is kept to its count and three tests;
// whatever they find is dealt with out of line (codeChecks).
void CpuCore::hookCode(uc_engine*, uint64_t address, uint32_t size, void* user) {
    auto* p = static_cast<CpuCore*>(user);
    // Served coprocessor instructions are searched for by page, when code
    // first runs from it: the others need no look at their word.
    if (++p->executed > p->budget || (p->mirror.physical() && (address & 0xFFF) == 0) ||
        p->debug.eventsPossible() || (size == 4 && p->mirror.mayTrap(uint32_t(address))))
        p->codeChecks(address, size);
}

void CpuCore::codeChecks(uint64_t address, uint32_t size) {
    if (mirror.physical() && (address & 0xFFF) == 0 && kernelEntryAt(uint32_t(address))) {
        // The jump into the kernel: the handheld stops before its first
        // instruction, which is not counted.
        executed--;
        stop = Stop::Kernel;
        uc_emu_stop(uc);
        return;
    }
    if (executed > budget) {
        stop = Stop::Runaway;
        uc_emu_stop(uc);
        return;
    }
    if (debug.eventsPossible() && debug.checkBeforeInstruction(uint32_t(address))) return;
    if (size == 4 && mirror.mayTrap(uint32_t(address))) trap(address);
}

// The instruction at address may be a served coprocessor access: performed
// here (when its condition passes) and skipped by the core. Kept out of the
// hook, which runs before every instruction and stays small.
void CpuCore::trap(uint64_t address) {
    uint32_t word;
    if (!mirror.fetch(address, word)) return;
    CoprocInsn c;
    if (!decodeCoproc(word, c)) return;
    const CoprocRow* row = trappedRow(c);
    if (!row) return;
    if (conditionPasses(word >> 28, reg(UC_ARM_REG_CPSR))) serve(*row, c, address);
    setReg(UC_ARM_REG_PC, uint32_t(address) + 4);
    if (stop == Stop::Resync) uc_emu_stop(uc);
}

void CpuCore::hookTranslated(uc_engine*, uc_tb* block, uc_tb*, void* user) {
    static_cast<CpuCore*>(user)->mirror.onTranslated(block->pc, block->size);
}

// Coprocessor 15 access from user mode, performed on the core's behalf;
// registers without state (cache and TLB operations) do nothing.
void CpuCore::userCp15(const CoprocInsn& c, uint64_t address) {
    bool stateful = c.crm == 0 && c.opc1 == 0 &&
                    ((c.crn == 0 && c.opc2 <= 1) || (c.crn == 5 && c.opc2 <= 1) ||
                     ((c.crn == 2 || c.crn == 3 || c.crn == 6 || c.crn == 13) && c.opc2 == 0));
    if (c.read) {
        uint32_t value = 0;
        if (stateful) cpRegRead(c.crn, c.crm, c.opc1, c.opc2, value);
        writeRd(c.rd, value);
    } else if (stateful && c.crn != 0) {
        cpRegWrite(c.crn, c.crm, c.opc1, c.opc2, readRd(c.rd, address));
    }
}

bool CpuCore::hookInvalid(uc_engine*, void* user) {
    auto* p = static_cast<CpuCore*>(user);
    uint32_t cpsr = p->reg(UC_ARM_REG_CPSR);
    uint32_t pc = p->reg(UC_ARM_REG_PC);
    if (cpsr & kThumb) {
        if (p->undefinedEndsRun) return false;
        p->setReg(UC_ARM_REG_PC, (pc + 2) | 1);
        return true;
    }
    uint32_t word = 0;
    CoprocInsn c;
    if (p->mirror.fetch(pc, word) && decodeCoproc(word, c)) {
        if (conditionPasses(word >> 28, cpsr)) {
            if (const CoprocRow* row = p->trappedRow(c))
                p->serve(*row, c, pc);
            else if (c.cp == 15)
                p->userCp15(c, pc);
            else if (c.read)
                p->writeRd(c.rd, 0); // a coprocessor that is not there
        }
    } else if (p->undefinedEndsRun) {
        return false; // the emulator ends the run at the instruction
    }
    p->setReg(UC_ARM_REG_PC, pc + 4);
    return true;
}

void CpuCore::hookInterrupt(uc_engine* uc, uint32_t intno, void* user) {
    auto* p = static_cast<CpuCore*>(user);
    // A software interrupt returns behind the instruction, as the simulated
    // kernel's handler does; anything else ends the call.
    if (intno == kExcpSwi) return;
    std::fprintf(stderr, "cpu: exception %u at %08x\n", intno, p->reg(UC_ARM_REG_PC));
    p->stop = Stop::Fault;
    uc_emu_stop(uc);
}

bool CpuCore::hookUnmapped(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* user) {
    auto* p = static_cast<CpuCore*>(user);
    p->faultAddress = address;
    p->faultAddressValid = true;
    return false;
}

// A region the tables close to user mode: a privileged mode's access
// completes. With the MMU off, a region the mirror hides is no memory at all.
bool CpuCore::hookProtected(uc_engine* uc, uc_mem_type type, uint64_t address, int size,
                            int64_t value, void* user) {
    auto* p = static_cast<CpuCore*>(user);
    if (!p->mirror.physical() && (p->reg(UC_ARM_REG_CPSR) & kModeMask) != kModeUser) return true;
    return hookUnmapped(uc, type, address, size, value, user);
}

// ------------------------------------------------------------- exceptions
void CpuCore::enterException(uint32_t vector, uint32_t mode, uint32_t lr, bool maskFiq) {
    if (mode == kModeAbort) abortVector = vector;
    uint32_t cpsr = reg(UC_ARM_REG_CPSR);
    uint32_t entered = (cpsr & ~(kModeMask | kThumb)) | mode | kI | (maskFiq ? kF : 0);
    setReg(UC_ARM_REG_CPSR, entered);
    setReg(UC_ARM_REG_LR, lr);
    setReg(UC_ARM_REG_SPSR, cpsr);
    setReg(UC_ARM_REG_PC, kHighVectors + vector);
}

void CpuCore::hookBlock(uc_engine*, uint64_t address, uint32_t, void* user) {
    auto* p = static_cast<CpuCore*>(user);
    // Time-driven device state: in fast mode the clock advance brings it up
    // to date; in real mode it is brought up to date every few blocks.
    p->advanceClock(false);
    if (p->m.clock().mode() == ClockMode::Real && ++p->blocksSinceUpdate >= 64) {
        p->blocksSinceUpdate = 0;
        p->m.update();
    }
    if (!p->mirror.vectorsPresent()) return;
    // The lines first: the core's status register costs more to read.
    if (!p->icu) p->icu = &p->m.devices().icu();
    const bool fiq = p->icu->fiqPending() != 0, irq = p->icu->irqPending() != 0;
    if (!fiq && !irq) return;
    uint32_t cpsr = p->reg(UC_ARM_REG_CPSR);
    if (fiq && !(cpsr & kF)) {
        p->enterException(kVectorFiq, kModeFiq, uint32_t(address) + 4, true);
        p->self.fiqCount_++;
    } else if (irq && !(cpsr & kI)) {
        p->enterException(kVectorIrq, kModeIrq, uint32_t(address) + 4, false);
        p->self.irqCount_++;
    }
}

void CpuCore::unmaskServedSources() {
    if (kernelVa == 0) return;
    const ArmBlob& k = simkernel_blob;
    const struct {
        const char* label;
        uint32_t icmr;
    } banks[] = {{"sim_masked", pxa::ICMR}, {"sim_masked2", pxa::ICMR2}};
    // A source is served once its device has let go of the line: one whose
    // level is still asserted stays masked (and noted) until it drops.
    const uint64_t levels = m.devices().icu().pending();
    for (const auto& b : banks) {
        long off = k.offsetOf(b.label);
        if (off < 0) continue;
        uint32_t word = m.mmu().kernelCodePhys() + uint32_t(off);
        uint32_t masked = m.bus().read32(word);
        if (masked == 0) continue;
        const uint32_t asserted = masked & uint32_t(levels >> (&b == banks ? 0 : 32));
        m.bus().write32(word, asserted);
        m.bus().write32(b.icmr, m.bus().read32(b.icmr) | (masked & ~asserted));
    }
}

// ---------------------------------------------------------------- the run
void CpuCore::setExits() {
    uint64_t exits[2] = {kReturnAddress, abortExit ? abortExit : kReturnAddress};
    uc_ctl_set_exits(uc, exits, 2);
}

bool CpuCore::kernelEntryAt(uint32_t pc) {
    // With the MMU off, pc = R + 0x8000 and r2 = R + 0x100 for a start R of
    // RAM (any page of it: RAMADDR may lie above the bank's base).
    const uint32_t ram = m.devices().ramBase(), size = m.devices().ramSize();
    if (pc - ram < kKernelEntryOffset || pc - ram >= size) return false;
    return reg(UC_ARM_REG_R2) == pc - kKernelEntryOffset + kTagListOffset;
}

bool CpuCore::prepareCall(std::initializer_list<uint32_t> args, bool privileged) {
    mirror.follow();
    setReg(UC_ARM_REG_CPSR, (privileged ? kModeSystem : kModeUser) | masks);
    const uint32_t* a = args.begin();
    uint32_t sp = stackTop;
    if (args.size() > 4) {
        uint32_t extra = uint32_t(args.size() - 4);
        sp -= (extra * 4 + 7) & ~7u; // keep the stack 8-byte aligned
        if (uc_mem_write(uc, sp, a + 4, extra * 4) != UC_ERR_OK) return false;
    }
    for (unsigned i = 0; i < 4; i++)
        setReg(regId(i), i < args.size() ? a[i] : 0);
    setReg(UC_ARM_REG_SP, sp);
    setReg(UC_ARM_REG_LR, kReturnAddress);
    return true;
}

// One call into the core: the data breakpoints and stale code settled and
// time-driven state brought up to date, then the run, then the fast clock
// advanced and the served interrupt sources unmasked.
const char* CpuCore::runCall(uint32_t pc, uint32_t extraExit, char* detail, size_t detailSize) {
    mirror.beginRun();
    debug.applyDataHook();
    mirror.dropStaleCode();
    m.update();
    inCall = true;
    const char* failure = run(pc, extraExit, detail, detailSize);
    inCall = false;
    mirror.endRun();
    advanceClock(true);
    unmaskServedSources();
    return failure;
}

// An access to memory the tables do not map is an abort, as on the chip:
// through the data abort vector (lr = the instruction + 8, the fault status
// a translation fault with the debug-event bit clear, the fault address in
// FAR) or, for an instruction fetch, the prefetch abort vector (lr = the
// address + 4). So the system's handlers see every abort. An access that
// user mode may not make (denied) is a permission fault of the section or
// the page. An abort while aborting, or without the vector page, ends the
// run.
bool CpuCore::enterAbort(uc_err err, uint32_t pc, bool denied) {
    const bool fetch = err == UC_ERR_FETCH_UNMAPPED;
    if (!fetch && err != UC_ERR_READ_UNMAPPED && err != UC_ERR_WRITE_UNMAPPED) return false;
    if (!mirror.vectorsPresent() || (reg(UC_ARM_REG_CPSR) & kModeMask) == kModeAbort) return false;
    constexpr uint32_t kTranslationFault = 0x5;  // section translation fault
    constexpr uint32_t kSectionPermission = 0xD; // section permission fault
    constexpr uint32_t kPagePermission = 0xF;    // page permission fault
    uint32_t status = kTranslationFault;
    if (denied) {
        const uint32_t at = fetch || !faultAddressValid ? pc : uint32_t(faultAddress);
        const auto t = walkTablesDetailed(m.bus(), m.mmu().tableBase(), m.mmu().pidRegister(), at);
        status = t && t->size == 0x100000 ? kSectionPermission : kPagePermission;
    }
    uint32_t fsr = 0;
    cpRegRead(5, 0, 0, 0, fsr);
    cpRegWrite(5, 0, 0, 0, (fsr & ~xscale::cp15::FSR_STATUS_MASK) | status);
    if (fetch) {
        enterException(kVectorPrefetchAbort, kModeAbort, pc + 4, false);
    } else {
        if (faultAddressValid) cpRegWrite(6, 0, 0, 0, uint32_t(faultAddress));
        abortWrite = err == UC_ERR_WRITE_UNMAPPED;
        enterException(kVectorDataAbort, kModeAbort, pc + 8, false);
    }
    faultAddressValid = false;
    return true;
}

// A protection fault is an access to a region the mirror hides while the
// MMU is off, where nothing is mapped, or one that user mode may not make.
uc_err CpuCore::asUnmapped(uc_err err) {
    switch (err) {
    case UC_ERR_READ_PROT: return UC_ERR_READ_UNMAPPED;
    case UC_ERR_WRITE_PROT: return UC_ERR_WRITE_UNMAPPED;
    case UC_ERR_FETCH_PROT: return UC_ERR_FETCH_UNMAPPED;
    default: return err;
    }
}

// Runs the core from pc until it reaches the return address (or extraExit,
// when not 0). Returns null, or why the run failed.
const char* CpuCore::run(uint32_t pc, uint32_t extraExit, char* detail, size_t detailSize) {
    debug.clearPendingDataEvent();
    countCycles();
    executed = clockMark = 0;
    faultAddressValid = false;
    endedUndefined = false;
    for (;;) {
        stop = Stop::None;
        uc_err err = uc_emu_start(uc, pc, 0, 0, 0);
        const bool denied = !mirror.physical() && asUnmapped(err) != err;
        err = asUnmapped(err);
        pc = reg(UC_ARM_REG_PC);
        if (stop == Stop::Runaway) return "instruction budget exhausted (runaway code)";
        if (stop == Stop::Fault) return "processor exception";
        if (stop == Stop::Kernel) {
            enteredKernel = true;
            return nullptr;
        }
        if (err != UC_ERR_OK && enterAbort(err, pc, denied)) {
            pc = reg(UC_ARM_REG_PC);
            continue;
        }
        if (err == UC_ERR_INSN_INVALID) {
            endedUndefined = true;
            std::snprintf(detail, detailSize, "undefined instruction at %08x", pc);
            return detail;
        }
        if (err != UC_ERR_OK) {
            if (faultAddressValid)
                std::snprintf(detail, detailSize, "%s at %08llx (pc %08x)", uc_strerror(err),
                              (unsigned long long)faultAddress, pc);
            else
                std::snprintf(detail, detailSize, "%s (pc %08x)", uc_strerror(err), pc);
            return detail;
        }
        if (pc == kReturnAddress || (extraExit && pc == extraExit)) {
            // A data breakpoint on the last access before the exit.
            if (!debug.takePendingDataEvent()) return nullptr;
            pc = reg(UC_ARM_REG_PC);
            continue;
        }
        if (abortExit && pc == abortExit) return "abort exception";
        if (stop == Stop::Resync) {
            // A new table base or PID, an instruction cache invalidation or a
            // change of the data breakpoints: dealt with outside the
            // emulation.
            mirror.follow();
            debug.applyDataHook();
            mirror.dropStaleCode();
        }
        if (executed > budget) return "instruction budget exhausted (runaway code)";
        // Stopped after a trapped instruction: resume where it left off.
        if (reg(UC_ARM_REG_CPSR) & kThumb) pc |= 1;
    }
}

bool CpuCore::inInterruptPath() {
    auto interrupt = [](uint32_t mode) { return mode == kModeIrq || mode == kModeFiq; };
    const uint32_t mode = reg(UC_ARM_REG_CPSR) & kModeMask;
    if (interrupt(mode)) return true;
    return (mode == kModeAbort || mode == kModeUndef) &&
           interrupt(reg(UC_ARM_REG_SPSR) & kModeMask);
}

// ----------------------------------------------------------------- set-up
// Kernel virtual address of a physical RAM address through the static
// mappings of the OEM address table, 0 if none maps it.
uint32_t CpuCore::kernelAlias(uint32_t pa) {
    const auto& table = m.profile().value("oemAddressTable", nlohmann::json::array());
    for (const auto& e : table) {
        uint32_t base = u32(e["pa"]), size = u32(e["mb"]) << 20;
        if (pa >= base && pa - base < size) return u32(e["va"]) + (pa - base);
    }
    return 0;
}

// The uncached kernel window onto the registers at 0x40000000.
uint32_t CpuCore::registerWindow() {
    const auto& table = m.profile().value("oemAddressTable", nlohmann::json::array());
    for (const auto& e : table)
        if (u32(e["pa"]) == pxa::REGISTER_SPACE) return u32(e["va"]) + 0x20000000;
    return 0xA6000000;
}

void CpuCore::copyToPhys(uint32_t pa, const unsigned char* data, uint32_t size) {
    if (uint8_t* host = m.bus().hostPointer(pa, size)) {
        std::memcpy(host, data, size);
        return;
    }
    for (uint32_t i = 0; i < size; i++)
        m.bus().write8(pa + i, data[i]);
}

void CpuCore::loadKernel() {
    Mmu& mmu = m.mmu();
    kernelVa = mmu.kernelCodeVirt();
    uint32_t pa = mmu.kernelCodePhys();
    const ArmBlob& k = simkernel_blob;
    if (pa == 0 || kernelVa == 0) return;
    copyToPhys(pa, k.code, uint32_t(k.size));
    long regbase = k.offsetOf("sim_regbase");
    if (regbase >= 0) m.bus().write32(pa + uint32_t(regbase), registerWindow());
    long exitOffset = k.offsetOf("sim_abort_exit");
    if (exitOffset >= 0) abortExit = kernelVa + uint32_t(exitOffset);

    uint32_t vp = mmu.vectorPagePhys();
    if (vp == 0) return;
    static const char* const handlers[8] = {
        "sim_reset",      "sim_undef",    "sim_swi", "sim_prefetch_abort",
        "sim_data_abort", "sim_reserved", "sim_irq", "sim_fiq"};
    for (uint32_t i = 0; i < 8; i++) {
        m.bus().write32(vp + 4 * i, 0xE59FF3F8); // ldr pc, [pc, #0x3F8]
        long off = k.offsetOf(handlers[i]);
        m.bus().write32(vp + 0x400 + 4 * i, off < 0 ? abortExit : kernelVa + uint32_t(off));
    }
}

// Timer counts of the kernel's 1 ms tick (kernel.S's handler adds the same).
constexpr uint32_t kTickCounts = 3250;

// The kernel's tick: OS timer match 0 on the next whole millisecond of the
// timer (3.25 MHz on the PXA27x), its interrupt enabled and unmasked. The
// IRQ handler moves the match on by a millisecond each time.
void CpuCore::startSystemTick() {
    using namespace pxa;
    if (!m.profile().value("systemTick", true)) return;
    Bus& bus = m.bus();
    const uint32_t now = bus.read32(OSCR0);
    bus.write32(OSMR(0), now - now % kTickCounts + kTickCounts);
    bus.write32(OIER, bus.read32(OIER) | 1);
    bus.write32(ICMR, bus.read32(ICMR) | 1u << irq::OST0);
}

bool CpuCore::tickCanWait() {
    constexpr uint64_t kTickSource = uint64_t(1) << pxa::irq::OST0;
    constexpr uint32_t kLoadPcFromPc = 0xE59FF000;
    static const long irqHandler = simkernel_blob.offsetOf("sim_irq");
    if (kernelVa == 0 || irqHandler < 0) return false;
    if (m.devices().icu().irqPending() != kTickSource) return false;
    Bus& bus = m.bus();
    const uint32_t vp = m.mmu().vectorPagePhys();
    const uint32_t vector = bus.read32(vp + kVectorIrq);
    if ((vector & ~0xFFFu) != kLoadPcFromPc) return false;
    return bus.read32(vp + kVectorIrq + 8 + (vector & 0xFFF)) == kernelVa + uint32_t(irqHandler);
}

// Banked stack pointers of the exception modes.
void CpuCore::resetExceptionStacks() {
    if (exceptionStacks == 0) return;
    uint32_t cpsr = reg(UC_ARM_REG_CPSR);
    const struct {
        uint32_t mode, top;
    } stacks[] = {{kModeIrq, 0x1000},
                  {kModeFiq, 0x2000},
                  {kModeAbort, 0x3000},
                  {kModeUndef, 0x3800},
                  {kModeSvc, 0x4000}};
    for (const auto& s : stacks) {
        setReg(UC_ARM_REG_CPSR, s.mode | kI | kF);
        setReg(UC_ARM_REG_SP, exceptionStacks + s.top);
    }
    setReg(UC_ARM_REG_CPSR, cpsr);
}

void CpuCore::allocateExceptionStacks() {
    uint32_t pa = m.mmu().allocPages(kExceptionStackPages);
    if (pa == 0) return;
    exceptionStacks = kernelAlias(pa);
    resetExceptionStacks();
}

// A free range of count pages in the program's slot at or above from.
uint32_t CpuCore::freeSlotRange(uint32_t from, uint32_t count) {
    Mmu& mmu = m.mmu();
    uint32_t va = from;
    while (va + count * kPageSize <= kSlotSize) {
        uint32_t i = 0;
        while (i < count && !mmu.pageMapped(va + i * kPageSize))
            i++;
        if (i == count) return va;
        va += (i + 1) * kPageSize;
    }
    return 0;
}

// Maps count fresh pages at a free place of the program's slot; returns the
// slot-0 address and the first physical page.
uint32_t CpuCore::mapSlotPages(uint32_t from, uint32_t count, uint32_t& pa) {
    Mmu& mmu = m.mmu();
    uint32_t va = freeSlotRange(from, count);
    if (va == 0) return 0;
    pa = mmu.allocPages(count);
    if (pa == 0) return 0;
    if (uint8_t* host = m.bus().hostPointer(pa, count * kPageSize))
        std::memset(host, 0, count * kPageSize);
    for (uint32_t i = 0; i < count; i++)
        mmu.mapPage(va + i * kPageSize, pa + i * kPageSize, true, true);
    // The listener normally follows; this makes sure of it.
    mirror.onMappingChanged(va, count * kPageSize);
    return va;
}

bool CpuCore::ensureStack() {
    if (stackTop) return true;
    // One unmapped guard page below the stack.
    uint32_t pa = 0;
    uint32_t va = mapSlotPages(0x01F00000 + kPageSize, kStackPages, pa);
    if (va == 0) return false;
    stackTop = va + kStackPages * kPageSize;
    return true;
}

} // namespace sim
