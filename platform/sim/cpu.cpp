// The emulated XScale core on Unicorn.
//
// Address space: Unicorn's MMU stays off, so its address space holds the
// device's virtual addresses directly. Every page that the translation tables
// in simulated RAM map is mirrored at its virtual address: RAM and flash onto
// the bus's host storage, register blocks (and physical addresses that
// nothing backs) through callbacks into the bus. Unicorn 2.0.1 does not apply
// the fast context switch extension with its MMU off, so addresses below
// 32 MB are mirrored from the slot that the PID register selects. Runs of
// pages with contiguous backing are mapped as one region.
//
// Traps: a code hook sees every instruction before it executes and serves the
// coprocessor accesses that the emulator must not execute itself (control
// register, table base and PID writes, coprocessor 14, the debug registers of
// coprocessor 15 register 14). Instructions the core model rejects reach the
// invalid-instruction hook: coprocessor 15 accesses from user mode are
// performed there (the simulated kernel lets the program touch the
// coprocessor from user mode), everything else is skipped like a coprocessor
// that ignores the access.
//
// Interrupts: at every block boundary, when the core's I or F bit is clear,
// the interrupt lines are examined and the exception is entered as on the
// chip: IRQ (or FIQ) mode, banked lr = next instruction + 4, spsr = the old
// cpsr, I (and F) set, pc = the high vector.
#include "platform/sim/cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/sim/bus.h"
#include "platform/sim/clock.h"
#include "platform/sim/devices.h"
#include "platform/sim/kernel.h"
#include "platform/sim/mmu.h"
#include "platform/sim/profile.h"

// The simulated kernel's exception handlers (platform/sim/arm/kernel.S).
extern const ArmBlob simkernel_blob;

namespace sim {

namespace {

constexpr uint32_t kPageSize = 0x1000;
constexpr uint32_t kSlotSize = 0x02000000; // 32 MB: the relocated range
constexpr uint32_t kHighVectors = 0xFFFF0000;
// Return address of every call: never mapped, recognised as an exit.
constexpr uint32_t kReturnAddress = 0xFFFFFFF0;
// Instructions one call may execute before it is stopped as a runaway.
constexpr uint64_t kDefaultInstructionBudget = 20'000'000;
// Stack of the program's calls.
constexpr uint32_t kStackPages = 16;
// Exception mode stacks (IRQ, FIQ, abort, undefined + supervisor).
constexpr uint32_t kExceptionStackPages = 4;

// CPSR fields.
constexpr uint32_t kModeMask = 0x1F;
constexpr uint32_t kModeUser = 0x10;
constexpr uint32_t kModeFiq = 0x11;
constexpr uint32_t kModeIrq = 0x12;
constexpr uint32_t kModeSvc = 0x13;
constexpr uint32_t kModeAbort = 0x17;
constexpr uint32_t kModeUndef = 0x1B;
constexpr uint32_t kModeSystem = 0x1F;
constexpr uint32_t kThumb = 0x20;
constexpr uint32_t kF = 0x40;
constexpr uint32_t kI = 0x80;

// Vector offsets.
constexpr uint32_t kVectorIrq = 0x18;
constexpr uint32_t kVectorFiq = 0x1C;

// Unicorn's own exception numbers as its interrupt hook reports them.
constexpr uint32_t kExcpSwi = 2;

int regId(unsigned n) {
    if (n < 13) return UC_ARM_REG_R0 + int(n);
    if (n == 13) return UC_ARM_REG_SP;
    if (n == 14) return UC_ARM_REG_LR;
    return UC_ARM_REG_PC;
}

// The ARM condition field against the flags of a CPSR.
bool conditionPasses(uint32_t cond, uint32_t cpsr) {
    bool n = cpsr & (1u << 31), z = cpsr & (1u << 30), c = cpsr & (1u << 29), v = cpsr & (1u << 28);
    switch (cond) {
    case 0x0: return z;
    case 0x1: return !z;
    case 0x2: return c;
    case 0x3: return !c;
    case 0x4: return n;
    case 0x5: return !n;
    case 0x6: return v;
    case 0x7: return !v;
    case 0x8: return c && !z;
    case 0x9: return !c || z;
    case 0xA: return n == v;
    case 0xB: return n != v;
    case 0xC: return !z && n == v;
    case 0xD: return z || n != v;
    default: return true;
    }
}

// A coprocessor register transfer (MCR / MRC), decoded.
struct CoprocInsn {
    bool read; // MRC
    unsigned cp, opc1, crn, rd, opc2, crm;
};

bool decodeCoproc(uint32_t w, CoprocInsn& out) {
    if ((w & 0x0F000010) != 0x0E000010 || (w >> 28) == 0xF) return false;
    out.read = w & (1u << 20);
    out.cp = (w >> 8) & 15;
    out.opc1 = (w >> 21) & 7;
    out.crn = (w >> 16) & 15;
    out.rd = (w >> 12) & 15;
    out.opc2 = (w >> 5) & 7;
    out.crm = w & 15;
    return true;
}

uc_cpu_arm coreModel(const std::string& model) {
    if (model == "pxa262") return UC_CPU_ARM_PXA262;
    if (model == "pxa255") return UC_CPU_ARM_PXA255;
    if (model == "pxa250") return UC_CPU_ARM_PXA250;
    // The PXA270 C5 stepping, as in the handhelds of the profiles.
    return UC_CPU_ARM_PXA270C5;
}

} // namespace

struct Cpu::Impl {
    Cpu& self;
    Handheld& m;
    uc_engine* uc = nullptr;
    uint32_t mainId = 0;
    bool generation2 = true; // XScale core generation (PXA27x: 2)
    uint32_t coreMhz = 416;

    // ---- Mirror of the translation tables ----
    struct MmioWindow {
        Impl* impl;
        uint32_t pa;
    };
    struct Mirror {
        uint64_t size;
        uint8_t* host; // memory: host storage; registers: null
        std::unique_ptr<MmioWindow> window;
    };
    std::map<uint64_t, Mirror> mirrors;
    uint32_t mirroredTtb = 0, mirroredPid = 0;
    uint32_t fetchPage = 1; // never a page address: empty cache
    uint8_t* fetchHost = nullptr;
    // Translated code that an instruction cache invalidation has made
    // stale: everything, or single lines. Dropped outside the emulation.
    bool codeStale = false;
    std::vector<uint32_t> staleLines;
    // Pages the core has executed from: what a whole-cache invalidation
    // must drop (cheaper than flushing every translation).
    std::set<uint32_t> codePages;

    // ---- Coprocessor state held by the traps ----
    uint32_t control = 0x0000387D; // MMU, caches, write buffer, BTB, high vectors
    uint32_t auxControl = 0;
    std::map<uint32_t, uint32_t> cp14Other; // (crn << 4 | crm) -> value
    uint32_t cp15Debug[16] = {};            // c14 by CRm: DBR0 c0, DBR1 c3, DBCON c4, IBCR c8/c9
    uint32_t cclkcfg = 0x0000000B;
    uint32_t pwrmode = 0;
    uint32_t pmnc = 0, inten = 0, flag = 0, evtsel = 0;
    uint32_t pmn[4] = {};
    uint64_t ccntValue = 0; // counter value at ccntMark
    uint64_t ccntMark = 0;  // core cycle count when ccntValue was taken

    // ---- Debug unit (monitor mode) ----
    static constexpr unsigned kDbr0 = 0, kDbr1 = 3, kDbcon = 4, kIbcr0 = 8, kIbcr1 = 9;
    bool insnBreakpoints = false; // an IBCR is enabled and DCSR.GE is set
    bool dataBreakpoints = false; // DBCON enables a comparator and DCSR.GE is set
    uc_hook dataHook = 0;
    bool dataHookWanted = false;
    bool dataEventPending = false;
    uint32_t dataEventPc = 0;

    // ---- Call state ----
    enum class Stop { None, Fault, Runaway, Resync };
    Stop stop = Stop::None;
    bool inCall = false;
    uint64_t executed = 0;
    uint64_t budget = kDefaultInstructionBudget;
    uint64_t pendingCycles = 0; // executed but not yet added to the fast clock
    unsigned blocksSinceUpdate = 0;
    uint32_t masks = 0; // I and F that the next call starts with
    uint32_t stackTop = 0;
    uint32_t exceptionStacks = 0; // kernel virtual address of the mode stacks
    uint32_t kernelVa = 0;
    uint32_t abortExit = 0;
    uint64_t faultAddress = 0;
    bool faultAddressValid = false;
    bool vectorsPresent = false;

    Impl(Cpu& cpu, Handheld& machine) : self(cpu), m(machine) {}
    ~Impl() {
        if (uc) uc_close(uc);
    }

    // ---------------------------------------------------------------- regs
    uint32_t reg(int id) {
        uint32_t v = 0;
        uc_reg_read(uc, id, &v);
        return v;
    }
    void setReg(int id, uint32_t v) { uc_reg_write(uc, id, &v); }

    bool cpRegRead(unsigned crn, unsigned crm, unsigned opc1, unsigned opc2, uint32_t& value) {
        uc_arm_cp_reg r{};
        r.cp = 15, r.crn = crn, r.crm = crm, r.opc1 = opc1, r.opc2 = opc2;
        if (uc_reg_read(uc, UC_ARM_REG_CP_REG, &r) != UC_ERR_OK) return false;
        value = uint32_t(r.val);
        return true;
    }
    void cpRegWrite(unsigned crn, unsigned crm, unsigned opc1, unsigned opc2, uint32_t value) {
        uc_arm_cp_reg r{};
        r.cp = 15, r.crn = crn, r.crm = crm, r.opc1 = opc1, r.opc2 = opc2, r.val = value;
        uc_reg_write(uc, UC_ARM_REG_CP_REG, &r);
    }

    // ------------------------------------------------------------- mirror
    static uint64_t mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
        auto* w = static_cast<MmioWindow*>(user);
        uint32_t pa = w->pa + uint32_t(offset);
        Bus& bus = w->impl->m.bus();
        if (size == 8) return bus.read(pa, 4) | uint64_t(bus.read(pa + 4, 4)) << 32;
        return bus.read(pa, size);
    }
    static void mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
        auto* w = static_cast<MmioWindow*>(user);
        uint32_t pa = w->pa + uint32_t(offset);
        Bus& bus = w->impl->m.bus();
        if (size == 8) {
            bus.write(pa, uint32_t(value), 4);
            bus.write(pa + 4, uint32_t(value >> 32), 4);
            return;
        }
        bus.write(pa, uint32_t(value), size);
    }

    // A run of pages being collected: contiguous addresses, same backing.
    struct Run {
        uint64_t start = 0, size = 0;
        uint8_t* host = nullptr;
        uint32_t pa = 0;
    };

    void flushRun(Run& run) {
        if (run.size == 0) return;
        Mirror mirror{run.size, run.host, nullptr};
        uc_err err;
        if (run.host) {
            err = uc_mem_map_ptr(uc, run.start, run.size, UC_PROT_ALL, run.host);
        } else {
            mirror.window = std::make_unique<MmioWindow>(MmioWindow{this, run.pa});
            err = uc_mmio_map(uc, run.start, run.size, mmioRead, mirror.window.get(), mmioWrite,
                              mirror.window.get());
        }
        if (err == UC_ERR_OK) {
            mirrors.emplace(run.start, std::move(mirror));
        } else {
            std::fprintf(stderr, "cpu: cannot mirror %08llx+%llx: %s\n",
                         (unsigned long long)run.start, (unsigned long long)run.size,
                         uc_strerror(err));
        }
        run = Run{};
    }

    void addPage(Run& run, uint64_t va, uint32_t pa) {
        uint8_t* host = m.bus().hostPointer(pa, kPageSize);
        bool extends = run.size != 0 && run.start + run.size == va &&
                       (host != nullptr) == (run.host != nullptr);
        if (extends) extends = host ? host == run.host + run.size : pa == run.pa + run.size;
        if (!extends) {
            flushRun(run);
            run.start = va;
            run.host = host;
            run.pa = pa;
        }
        run.size += kPageSize;
    }

    // Mirrors [start, end) (page aligned) from the tables; nothing in the
    // range may be mirrored yet.
    void mapRange(uint64_t start, uint64_t end) {
        Bus& bus = m.bus();
        uint32_t ttb = m.mmu().tableBase() & 0xFFFFC000;
        uint32_t pid = m.mmu().pidRegister();
        Run run;
        uint64_t va = start;
        while (va < end) {
            uint32_t src = uint32_t(va);
            if (src < kSlotSize) src |= pid;
            uint64_t mbEnd = std::min<uint64_t>((va | 0xFFFFF) + 1, end);
            uint32_t l1 = bus.read32(ttb + (src >> 20) * 4);
            switch (l1 & 3) {
            case 0: // fault
                flushRun(run);
                va = mbEnd;
                continue;
            case 2: // section
                for (; va < mbEnd; va += kPageSize)
                    addPage(run, va, (l1 & 0xFFF00000) | (uint32_t(va) & 0x000FF000));
                continue;
            case 1: { // coarse table: 256 entries of 4 KB
                uint32_t l2 = bus.read32((l1 & 0xFFFFFC00) + ((src >> 12) & 0xFF) * 4);
                switch (l2 & 3) {
                case 1: addPage(run, va, (l2 & 0xFFFF0000) | (src & 0xF000)); break;
                case 2:
                case 3: addPage(run, va, l2 & 0xFFFFF000); break; // small / extended small
                default: flushRun(run); break;
                }
                break;
            }
            case 3: { // fine table: 1024 entries of 1 KB
                uint32_t l2 = bus.read32((l1 & 0xFFFFF000) + ((src >> 10) & 0x3FF) * 4);
                switch (l2 & 3) {
                case 1: addPage(run, va, (l2 & 0xFFFF0000) | (src & 0xF000)); break;
                case 2: addPage(run, va, l2 & 0xFFFFF000); break;
                case 3:
                    // Tiny pages: mirrored when the first one starts a page.
                    if ((l2 & 0xC00) == 0)
                        addPage(run, va, l2 & 0xFFFFF000);
                    else
                        flushRun(run);
                    break;
                default: flushRun(run); break;
                }
                break;
            }
            }
            va += kPageSize;
        }
        flushRun(run);
    }

    // Code translated from a region goes with it: the same host memory may
    // come back at the same place with other contents.
    void unmapMirror(uint64_t start, const Mirror& mirror) {
        if (mirror.host) uc_ctl_remove_cache(uc, start, start + mirror.size);
        uc_mem_unmap(uc, start, mirror.size);
    }

    // Removes and rebuilds the mirror over [start, end), widened to whole
    // mirrored regions.
    void remapRange(uint64_t start, uint64_t end) {
        start &= ~uint64_t(kPageSize - 1);
        end = (end + kPageSize - 1) & ~uint64_t(kPageSize - 1);
        if (end > (uint64_t(1) << 32)) end = uint64_t(1) << 32;
        if (start >= end) return;
        auto it = mirrors.upper_bound(start);
        if (it != mirrors.begin()) --it;
        while (it != mirrors.end() && it->first < end) {
            uint64_t mStart = it->first, mEnd = it->first + it->second.size;
            if (mEnd > start) {
                unmapMirror(mStart, it->second);
                start = std::min(start, mStart);
                end = std::max(end, mEnd);
                it = mirrors.erase(it);
            } else {
                ++it;
            }
        }
        fetchPage = 1;
        mapRange(start, end);
    }

    void remapAll() {
        for (auto& [start, mirror] : mirrors)
            unmapMirror(start, mirror);
        mirrors.clear();
        fetchPage = 1;
        mirroredTtb = m.mmu().tableBase();
        mirroredPid = m.mmu().pidRegister();
        cpRegWrite(2, 0, 0, 0, mirroredTtb);
        cpRegWrite(13, 0, 0, 0, mirroredPid);
        mapRange(0, uint64_t(1) << 32);
        vectorsPresent = mirrored(kHighVectors);
    }

    // The PID register changed: the relocated range follows the new slot.
    void remapSlotZero() {
        mirroredPid = m.mmu().pidRegister();
        cpRegWrite(13, 0, 0, 0, mirroredPid);
        remapRange(0, kSlotSize);
    }

    void onMappingChanged(uint32_t va, uint32_t size) {
        if (!uc) return;
        uint64_t end = uint64_t(va) + std::max<uint32_t>(size, 1);
        remapRange(va, end);
        uint32_t pid = m.mmu().pidRegister();
        uint32_t slotBase = m.mmu().programSlot() << 25;
        if (va < kSlotSize) {
            // A slot-0 address names the page in the program's slot.
            if (slotBase) remapRange(uint64_t(va) | slotBase, end | slotBase);
            if (pid && pid != slotBase) remapRange(uint64_t(va) | pid, end | pid);
        } else if (pid && (va & ~(kSlotSize - 1)) == pid) {
            // A page of the running slot is also seen below 32 MB.
            remapRange(va & (kSlotSize - 1), (va & (kSlotSize - 1)) + (end - va));
        }
        vectorsPresent = mirrored(kHighVectors);
    }

    bool mirrored(uint64_t va) {
        auto it = mirrors.upper_bound(va);
        if (it == mirrors.begin()) return false;
        --it;
        return va < it->first + it->second.size;
    }

    // Host storage behind a mirrored memory address, or null.
    uint8_t* hostAt(uint32_t va) {
        auto it = mirrors.upper_bound(va);
        if (it == mirrors.begin()) return nullptr;
        --it;
        if (va >= it->first + it->second.size || !it->second.host) return nullptr;
        return it->second.host + (va - it->first);
    }

    // Instruction word at a mirrored memory address (not registers).
    bool fetch(uint64_t va, uint32_t& word) {
        uint32_t page = uint32_t(va) & ~(kPageSize - 1);
        if (page != fetchPage) {
            auto it = mirrors.upper_bound(va);
            if (it == mirrors.begin()) return false;
            --it;
            if (va >= it->first + it->second.size || !it->second.host) return false;
            fetchPage = page;
            fetchHost = it->second.host + (page - it->first);
            codePages.insert(page);
        }
        std::memcpy(&word, fetchHost + (uint32_t(va) & (kPageSize - 1)), 4);
        return true;
    }

    // ----------------------------------------------------- clock and PMU
    uint64_t coreCycles() { return m.clock().nowNs() * coreMhz / 1000; }

    // In fast mode the core's own work moves virtual time on, one cycle per
    // instruction; in real mode the host's time passes by itself.
    void advanceClock(bool force) {
        if (m.clock().mode() != ClockMode::Fast) {
            pendingCycles = 0;
            return;
        }
        if (pendingCycles < coreMhz && !force) return; // below 1 us
        uint64_t ns = pendingCycles * 1000 / coreMhz;
        if (ns == 0) return;
        pendingCycles -= ns * coreMhz / 1000;
        m.clock().advanceNs(ns);
    }

    uint32_t ccntDivider() const { return (pmnc & 8) ? 64 : 1; }

    uint32_t readCcnt() {
        if (!(pmnc & 1)) return uint32_t(ccntValue);
        return uint32_t(ccntValue + (coreCycles() - ccntMark) / ccntDivider());
    }

    void setCcnt(uint64_t value) {
        ccntValue = value;
        ccntMark = coreCycles();
    }

    void writePmnc(uint32_t value) {
        setCcnt(readCcnt());
        if (value & 4) setCcnt(0);                                   // C: reset the clock counter
        if (value & 2) std::fill(std::begin(pmn), std::end(pmn), 0); // P: event counters
        pmnc = value & ~6u;
    }

    // Coprocessor 14: clock configuration, power mode, performance monitor,
    // debug unit. The performance monitor sits at CRm 1 / 2 on the second
    // core generation (PXA27x) and at CRm 0 on the first (PXA25x / PXA26x).
    uint32_t* cp14Slot(unsigned crn, unsigned crm) {
        if (crm == 0 && crn == 6) return &cclkcfg;
        if (crm == 0 && crn == 7) return &pwrmode;
        if (generation2) {
            if (crm == 1) {
                switch (crn) {
                case 4: return &inten;
                case 5: return &flag;
                case 8: return &evtsel;
                default: break;
                }
            }
            if (crm == 2 && crn < 4) return &pmn[crn];
        } else if (crm == 0 && (crn == 2 || crn == 3)) {
            return &pmn[crn - 2];
        }
        return &cp14Other[crn << 4 | crm];
    }

    bool isPmnc(unsigned crn, unsigned crm) const {
        return crn == 0 && crm == (generation2 ? 1u : 0u);
    }
    bool isCcnt(unsigned crn, unsigned crm) const {
        return crn == 1 && crm == (generation2 ? 1u : 0u);
    }

    uint32_t cp14Read(unsigned crn, unsigned crm) {
        if (isPmnc(crn, crm)) return pmnc;
        if (isCcnt(crn, crm)) return readCcnt();
        if (!generation2 && crn == 5 && crm == 0) return flag;
        return *cp14Slot(crn, crm);
    }

    void cp14Write(unsigned crn, unsigned crm, uint32_t value) {
        if (isPmnc(crn, crm)) return writePmnc(value);
        if (isCcnt(crn, crm)) return setCcnt(value);
        if (generation2 && crn == 5 && crm == 1) {
            flag &= ~value; // overflow flags: write one to clear
            return;
        }
        *cp14Slot(crn, crm) = value;
    }

    // ------------------------------------------------------------- traps
    // The coprocessor accesses that the code hook serves itself.
    static bool trapped(const CoprocInsn& c) {
        if (c.cp == 14) return true;
        if (c.cp != 15) return false;
        if (c.crn == 1 || c.crn == 14) return true;
        if (c.read) return false;
        return c.crn == 2 || c.crn == 13 || invalidatesCode(c);
    }

    // Instruction cache invalidation (all, or by line: c7 with CRm 5, or
    // both caches with CRm 7): code written as data becomes visible.
    static bool invalidatesCode(const CoprocInsn& c) {
        return c.cp == 15 && c.crn == 7 && !c.read && (c.crm == 5 || c.crm == 7);
    }

    void writeRd(unsigned rd, uint32_t value) {
        if (rd == 15) {
            // MRC to pc: bits 31..28 go to the condition flags.
            uint32_t cpsr = reg(UC_ARM_REG_CPSR);
            setReg(UC_ARM_REG_CPSR, (cpsr & 0x0FFFFFFF) | (value & 0xF0000000));
            return;
        }
        setReg(regId(rd), value);
    }

    uint32_t readRd(unsigned rd, uint64_t address) {
        if (rd == 15) return uint32_t(address) + 8;
        return reg(regId(rd));
    }

    // Performs a trapped coprocessor access.
    void serve(const CoprocInsn& c, uint64_t address) {
        uint32_t value = c.read ? 0 : readRd(c.rd, address);
        if (c.cp == 14) {
            if (c.read)
                writeRd(c.rd, cp14Read(c.crn, c.crm));
            else
                cp14Write(c.crn, c.crm, value);
            if (!c.read && c.crn == 10 && c.crm == 0) updateDebug(); // DCSR
            return;
        }
        switch (c.crn) {
        case 1: {
            uint32_t& r = c.opc2 == 1 ? auxControl : control;
            if (c.read)
                writeRd(c.rd, r);
            else
                r = value; // recorded, never applied: Unicorn keeps its MMU off
            return;
        }
        case 2:
            m.mmu().setTableBase(value);
            stop = Stop::Resync;
            return;
        case 13:
            m.mmu().setPidRegister(value);
            stop = Stop::Resync;
            return;
        case 7:
            // Whole cache (opcode2 0) or one line by virtual address.
            if (c.opc2 == 0)
                codeStale = true;
            else
                staleLines.push_back(value & ~31u);
            stop = Stop::Resync;
            return;
        case 14:
            if (c.read)
                writeRd(c.rd, cp15Debug[c.crm]);
            else
                cp15Debug[c.crm] = value, updateDebug();
            return;
        default: return;
        }
    }

    static void hookCode(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
        auto* p = static_cast<Impl*>(user);
        p->pendingCycles++;
        if (++p->executed > p->budget) {
            p->stop = Stop::Runaway;
            uc_emu_stop(uc);
            return;
        }
        if (p->dataEventPending) {
            p->dataEventPending = false;
            p->enterDebugAbort(0x10, p->dataEventPc + 8, 2); // data breakpoint
            return;
        }
        if (p->insnBreakpoints && (p->reg(UC_ARM_REG_CPSR) & kModeMask) != kModeAbort) {
            uint32_t a = uint32_t(address);
            uint32_t b0 = p->cp15Debug[kIbcr0], b1 = p->cp15Debug[kIbcr1];
            if (((b0 & 1) && ((b0 ^ a) & ~1u) == 0) || ((b1 & 1) && ((b1 ^ a) & ~1u) == 0)) {
                p->enterDebugAbort(0x0C, a + 4, 1); // instruction breakpoint
                return;
            }
        }
        if (size != 4) return;
        uint32_t word;
        if (!p->fetch(address, word)) return;
        CoprocInsn c;
        if (!decodeCoproc(word, c) || !trapped(c)) return;
        if (conditionPasses(word >> 28, p->reg(UC_ARM_REG_CPSR))) p->serve(c, address);
        p->setReg(UC_ARM_REG_PC, uint32_t(address) + 4);
        if (p->stop == Stop::Resync) uc_emu_stop(uc);
    }

    // Coprocessor 15 access from user mode, performed on the core's behalf;
    // registers without state (cache and TLB operations) do nothing.
    void userCp15(const CoprocInsn& c, uint64_t address) {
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

    static bool hookInvalid(uc_engine*, void* user) {
        auto* p = static_cast<Impl*>(user);
        uint32_t cpsr = p->reg(UC_ARM_REG_CPSR);
        uint32_t pc = p->reg(UC_ARM_REG_PC);
        if (cpsr & kThumb) {
            p->setReg(UC_ARM_REG_PC, (pc + 2) | 1);
            return true;
        }
        uint32_t word = 0;
        CoprocInsn c;
        if (p->fetch(pc, word) && decodeCoproc(word, c) && conditionPasses(word >> 28, cpsr)) {
            if (trapped(c))
                p->serve(c, pc);
            else if (c.cp == 15)
                p->userCp15(c, pc);
            else if (c.read)
                p->writeRd(c.rd, 0); // a coprocessor that is not there
        }
        p->setReg(UC_ARM_REG_PC, pc + 4);
        return true;
    }

    static void hookInterrupt(uc_engine* uc, uint32_t intno, void* user) {
        auto* p = static_cast<Impl*>(user);
        // A software interrupt returns behind the instruction, as the
        // simulated kernel's handler does; anything else ends the call.
        if (intno == kExcpSwi) return;
        std::fprintf(stderr, "cpu: exception %u at %08x\n", intno, p->reg(UC_ARM_REG_PC));
        p->stop = Stop::Fault;
        uc_emu_stop(uc);
    }

    static bool hookUnmapped(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* user) {
        auto* p = static_cast<Impl*>(user);
        p->faultAddress = address;
        p->faultAddressValid = true;
        return false;
    }

    uint32_t dcsr() { return cp14Other[10 << 4]; }

    // Re-derives which debug events can fire after a write to DCSR, the
    // breakpoint registers or DBCON. The memory hook for data breakpoints
    // is installed outside the emulation (stop for a resync).
    void updateDebug() {
        bool global = dcsr() & 0x80000000u; // GE: debug enabled, monitor mode
        insnBreakpoints = global && ((cp15Debug[kIbcr0] | cp15Debug[kIbcr1]) & 1);
        uint32_t dbcon = cp15Debug[kDbcon];
        dataBreakpoints = global && (dbcon & ((dbcon & 0x100) ? 0x3u : 0xFu));
        if (dataBreakpoints != dataHookWanted) {
            dataHookWanted = dataBreakpoints;
            if (inCall)
                stop = Stop::Resync;
            else
                applyDataHook();
        }
    }

    void applyDataHook() {
        if (dataHookWanted && !dataHook) {
            uc_hook_add(uc, &dataHook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                        reinterpret_cast<void*>(&Impl::hookData), this, 1, 0);
            codeStale = true; // translations made without the hook
        } else if (!dataHookWanted && dataHook) {
            uc_hook_del(uc, dataHook);
            dataHook = 0;
            codeStale = true;
        }
    }

    // One data breakpoint comparator: enable field (1 store, 2 any, 3 load).
    static bool comparatorHits(uint32_t enable, bool store, uint32_t address, unsigned size,
                               uint32_t dbr, uint32_t mask) {
        if (enable == 0 || (enable == 1 && !store) || (enable == 3 && store)) return false;
        if (mask) return ((address ^ dbr) & ~mask) == 0;
        return dbr - address < size;
    }

    static void hookData(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                         void* user) {
        auto* p = static_cast<Impl*>(user);
        if (!p->dataBreakpoints || p->dataEventPending) return;
        if ((p->reg(UC_ARM_REG_CPSR) & kModeMask) == kModeAbort) return;
        bool store = type == UC_MEM_WRITE;
        uint32_t dbcon = p->cp15Debug[kDbcon];
        uint32_t a = uint32_t(address);
        unsigned n = unsigned(size);
        bool hit;
        if (dbcon & 0x100) // M: DBR1 masks DBR0
            hit = comparatorHits(dbcon & 3, store, a, n, p->cp15Debug[kDbr0], p->cp15Debug[kDbr1]);
        else
            hit = comparatorHits(dbcon & 3, store, a, n, p->cp15Debug[kDbr0], 0) ||
                  comparatorHits((dbcon >> 2) & 3, store, a, n, p->cp15Debug[kDbr1], 0);
        if (!hit) return;
        // The access completes; the abort is taken before the next
        // instruction, with lr pointing 8 bytes past the accessing one.
        p->dataEventPending = true;
        p->dataEventPc = p->reg(UC_ARM_REG_PC);
    }

    // A debug event: FSR.D set, DCSR.MOE = method of entry, abort mode.
    void enterDebugAbort(uint32_t vector, uint32_t lr, uint32_t moe) {
        uint32_t fsr = 0;
        cpRegRead(5, 0, 0, 0, fsr);
        cpRegWrite(5, 0, 0, 0, (fsr & ~0x20Fu) | 0x200 | 0x2);
        cp14Other[10 << 4] = (dcsr() & ~0x1Cu) | (moe << 2);
        enterException(vector, kModeAbort, lr, false);
    }

    void enterException(uint32_t vector, uint32_t mode, uint32_t lr, bool maskFiq) {
        uint32_t cpsr = reg(UC_ARM_REG_CPSR);
        uint32_t entered = (cpsr & ~(kModeMask | kThumb)) | mode | kI | (maskFiq ? kF : 0);
        setReg(UC_ARM_REG_CPSR, entered);
        setReg(UC_ARM_REG_LR, lr);
        setReg(UC_ARM_REG_SPSR, cpsr);
        setReg(UC_ARM_REG_PC, kHighVectors + vector);
    }

    static void hookBlock(uc_engine*, uint64_t address, uint32_t, void* user) {
        auto* p = static_cast<Impl*>(user);
        // Time-driven device state: in fast mode the clock advance brings it
        // up to date; in real mode it is brought up to date every few blocks.
        p->advanceClock(false);
        if (p->m.clock().mode() == ClockMode::Real && ++p->blocksSinceUpdate >= 64) {
            p->blocksSinceUpdate = 0;
            p->m.update();
        }
        if (!p->vectorsPresent) return;
        uint32_t cpsr = p->reg(UC_ARM_REG_CPSR);
        if ((cpsr & (kI | kF)) == (kI | kF)) return;
        if (!(cpsr & kF) && p->m.devices().fiqPending()) {
            p->enterException(kVectorFiq, kModeFiq, uint32_t(address) + 4, true);
            p->self.fiqCount_++;
        } else if (!(cpsr & kI) && p->m.devices().irqPending()) {
            p->enterException(kVectorIrq, kModeIrq, uint32_t(address) + 4, false);
            p->self.irqCount_++;
        }
    }

    void dropStaleCode() {
        if (codeStale) {
            for (uint32_t page : codePages)
                if (mirrored(page)) uc_ctl_remove_cache(uc, page, uint64_t(page) + kPageSize);
            codePages.clear();
            fetchPage = 1; // pages executed from again are recorded again
        } else {
            for (uint32_t line : staleLines)
                if (mirrored(line)) uc_ctl_remove_cache(uc, line, uint64_t(line) + 32);
        }
        codeStale = false;
        staleLines.clear();
    }

    // The sources the kernel's handlers masked are unmasked again once the
    // interrupted call is over (their driver threads have run).
    void unmaskServedSources() {
        if (kernelVa == 0) return;
        const ArmBlob& k = simkernel_blob;
        const struct {
            const char* label;
            uint32_t icmr;
        } banks[] = {{"sim_masked", 0x40D00004}, {"sim_masked2", 0x40D000A0}};
        for (const auto& b : banks) {
            long off = k.offsetOf(b.label);
            if (off < 0) continue;
            uint32_t word = m.mmu().kernelCodePhys() + uint32_t(off);
            uint32_t masked = m.bus().read32(word);
            if (masked == 0) continue;
            m.bus().write32(word, 0);
            m.bus().write32(b.icmr, m.bus().read32(b.icmr) | masked);
        }
    }

    // One call into the core: the data breakpoints and stale code settled
    // and time-driven state brought up to date, then the run, then the fast
    // clock advanced and the served interrupt sources unmasked. Returns null,
    // or why the run failed.
    const char* runCall(uint32_t pc, uint32_t extraExit, char* detail, size_t detailSize) {
        applyDataHook();
        dropStaleCode();
        m.update();
        inCall = true;
        const char* failure = run(pc, extraExit, detail, detailSize);
        inCall = false;
        advanceClock(true);
        unmaskServedSources();
        return failure;
    }

    // Runs the core from pc until it reaches the return address (or
    // extraExit, when not 0). Returns null, or why the run failed.
    const char* run(uint32_t pc, uint32_t extraExit, char* detail, size_t detailSize) {
        Mmu& mmu = m.mmu();
        dataEventPending = false;
        executed = 0;
        faultAddressValid = false;
        for (;;) {
            stop = Stop::None;
            uc_err err = uc_emu_start(uc, pc, 0, 0, 0);
            pc = reg(UC_ARM_REG_PC);
            if (stop == Stop::Runaway) return "instruction budget exhausted (runaway code)";
            if (stop == Stop::Fault) return "processor exception";
            if (err != UC_ERR_OK) {
                if (faultAddressValid)
                    std::snprintf(detail, detailSize, "%s at %08llx (pc %08x)", uc_strerror(err),
                                  (unsigned long long)faultAddress, pc);
                else
                    std::snprintf(detail, detailSize, "%s (pc %08x)", uc_strerror(err), pc);
                return detail;
            }
            if (pc == kReturnAddress || (extraExit && pc == extraExit)) {
                if (!dataEventPending) return nullptr;
                // A data breakpoint on the last access before the exit.
                dataEventPending = false;
                enterDebugAbort(0x10, dataEventPc + 8, 2);
                pc = reg(UC_ARM_REG_PC);
                continue;
            }
            if (abortExit && pc == abortExit) return "abort exception";
            if (stop == Stop::Resync) {
                // A new table base or PID, an instruction cache invalidation
                // or a change of the data breakpoints: dealt with outside
                // the emulation.
                if (mmu.tableBase() != mirroredTtb)
                    remapAll();
                else if (mmu.pidRegister() != mirroredPid)
                    remapSlotZero();
                applyDataHook();
                dropStaleCode();
            }
            if (executed > budget) return "instruction budget exhausted (runaway code)";
            // Stopped after a trapped instruction: resume where it left off.
            if (reg(UC_ARM_REG_CPSR) & kThumb) pc |= 1;
        }
    }

    // ------------------------------------------------------------ set-up
    // Kernel virtual address of a physical RAM address through the static
    // mappings of the OEM address table, 0 if none maps it.
    uint32_t kernelAlias(uint32_t pa) {
        const auto& table = m.profile().value("oemAddressTable", nlohmann::json::array());
        for (const auto& e : table) {
            uint32_t base = u32(e["pa"]), size = u32(e["mb"]) << 20;
            if (pa >= base && pa - base < size) return u32(e["va"]) + (pa - base);
        }
        return 0;
    }

    // The uncached kernel window onto the registers at 0x40000000.
    uint32_t registerWindow() {
        const auto& table = m.profile().value("oemAddressTable", nlohmann::json::array());
        for (const auto& e : table)
            if (u32(e["pa"]) == 0x40000000) return u32(e["va"]) + 0x20000000;
        return 0xA6000000;
    }

    void copyToPhys(uint32_t pa, const unsigned char* data, uint32_t size) {
        if (uint8_t* host = m.bus().hostPointer(pa, size)) {
            std::memcpy(host, data, size);
            return;
        }
        for (uint32_t i = 0; i < size; i++)
            m.bus().write8(pa + i, data[i]);
    }

    void loadKernel() {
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

    // Banked stack pointers of the exception modes.
    void resetExceptionStacks() {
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

    void allocateExceptionStacks() {
        uint32_t pa = m.mmu().allocPages(kExceptionStackPages);
        if (pa == 0) return;
        exceptionStacks = kernelAlias(pa);
        resetExceptionStacks();
    }

    // A free range of count pages in the program's slot at or above from.
    uint32_t freeSlotRange(uint32_t from, uint32_t count) {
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

    // Maps count fresh pages at a free place of the program's slot; returns
    // the slot-0 address and the first physical page.
    uint32_t mapSlotPages(uint32_t from, uint32_t count, uint32_t& pa) {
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
        onMappingChanged(va, count * kPageSize);
        return va;
    }

    bool ensureStack() {
        if (stackTop) return true;
        // One unmapped guard page below the stack.
        uint32_t pa = 0;
        uint32_t va = mapSlotPages(0x01F00000 + kPageSize, kStackPages, pa);
        if (va == 0) return false;
        stackTop = va + kStackPages * kPageSize;
        return true;
    }
};

// ===================================================================== Cpu

Cpu::Cpu(Handheld& machine) : machine_(machine), impl_(std::make_unique<Impl>(*this, machine)) {
    Impl& p = *impl_;
    const nlohmann::json& profile = machine.profile();
    std::string model = "pxa270";
    if (profile.contains("cpu") && profile["cpu"].contains("model"))
        model = profile["cpu"]["model"].get<std::string>();
    if (profile.contains("cpu")) p.coreMhz = u32(profile["cpu"], "mhz", 416);
    if (p.coreMhz == 0) p.coreMhz = 416;
    if (profile.contains("cp14")) p.cclkcfg = u32(profile["cp14"], "cclkcfg", p.cclkcfg);

    if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &p.uc) != UC_ERR_OK) {
        std::fprintf(stderr, "cpu: cannot start the emulator\n");
        p.uc = nullptr;
        return;
    }
    uc_ctl_set_cpu_model(p.uc, int(coreModel(model)));
    p.cpRegRead(0, 0, 0, 0, p.mainId);
    p.generation2 = ((p.mainId >> 13) & 7) >= 2;

    uc_hook hook;
    uc_hook_add(p.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Impl::hookCode), &p, 1, 0);
    uc_hook_add(p.uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Impl::hookBlock), &p, 1, 0);
    uc_hook_add(p.uc, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Impl::hookInvalid), &p,
                1, 0);
    uc_hook_add(p.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Impl::hookInterrupt), &p, 1, 0);
    uc_hook_add(p.uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&Impl::hookUnmapped), &p,
                1, 0);

    std::lock_guard lock(machine.machineLock());
    p.loadKernel();
    // Calls end when the core reaches the return address, or the kernel's
    // exit for exceptions that end a call.
    uint64_t exits[2] = {kReturnAddress, p.abortExit ? p.abortExit : kReturnAddress};
    uc_ctl_exits_enable(p.uc);
    uc_ctl_set_exits(p.uc, exits, 2);
    p.remapAll();
    machine.mmu().setMappingListener(
        [this](uint32_t va, uint32_t size) { impl_->onMappingChanged(va, size); });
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
    Impl& p = *impl_;
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "cpu: call of %08x failed: %s\n", entry, why);
        failedCalls_++;
        return 0xFFFFFFFFu;
    };
    if (!p.uc) return fail("no processor");
    if (p.inCall) return fail("the processor is busy");
    if (!p.ensureStack()) return fail("no stack");

    Mmu& mmu = machine_.mmu();
    if (mmu.tableBase() != p.mirroredTtb)
        p.remapAll();
    else if (mmu.pidRegister() != p.mirroredPid)
        p.remapSlotZero();

    // Mode, masks, arguments, return address.
    uint32_t cpsr = (privileged ? kModeSystem : kModeUser) | p.masks;
    p.setReg(UC_ARM_REG_CPSR, cpsr);
    std::vector<uint32_t> a(args);
    uint32_t sp = p.stackTop;
    if (a.size() > 4) {
        uint32_t extra = uint32_t(a.size() - 4);
        sp -= (extra * 4 + 7) & ~7u; // keep the stack 8-byte aligned
        if (uc_mem_write(p.uc, sp, a.data() + 4, extra * 4) != UC_ERR_OK)
            return fail("stack not mapped");
    }
    for (unsigned i = 0; i < 4; i++)
        p.setReg(regId(i), i < a.size() ? a[i] : 0);
    p.setReg(UC_ARM_REG_SP, sp);
    p.setReg(UC_ARM_REG_LR, kReturnAddress);

    char detail[96];
    const char* failure = p.runCall(entry, 0, detail, sizeof detail);
    if (failure) {
        p.resetExceptionStacks();
        return fail(failure);
    }
    p.masks = p.reg(UC_ARM_REG_CPSR) & (kI | kF);
    return p.reg(UC_ARM_REG_R0);
}

uint32_t Cpu::mainId() const {
    return impl_->mainId;
}

uint32_t Cpu::controlRegister() const {
    return impl_->control;
}

uint32_t Cpu::cp14Register(unsigned crn, unsigned crm) {
    std::lock_guard lock(machine_.machineLock());
    return impl_->cp14Read(crn & 15, crm & 15);
}

uint32_t Cpu::cp15DebugRegister(unsigned crm) const {
    return impl_->cp15Debug[crm & 15];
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
    Impl& p = *impl_;
    if (!p.uc || p.inCall || !p.dataBreakpoints || (pc & 3) != 0) return false;
    if (size != 1 && size != 2 && size != 4) return false;
    // The driver's view of the register or memory: the kernel's uncached
    // alias where there is one, else its cached one.
    uint32_t va = p.kernelAlias(pa);
    if (va == 0) return false;
    if (auto t = machine_.mmu().translate(va + 0x20000000); t && *t == pa) va += 0x20000000;
    uint8_t* code = p.hostAt(pc);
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
    uc_ctl_set_exits(p.uc, exits, 2);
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
    if (impl_->uc) impl_->remapAll();
}

} // namespace sim
