// Facts of the ARM architecture that the emulated core needs: program status
// register fields, exception vectors, register numbers, the condition field
// and the coprocessor register transfer instructions (MCR / MRC).
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

#include "platform/regs/psr.h"

namespace sim::arm {

constexpr uint32_t kPageSize = 0x1000;
constexpr uint32_t kSlotSize = 0x02000000; // 32 MB: the range the PID relocates
constexpr uint32_t kHighVectors = 0xFFFF0000;

// CPSR fields.
constexpr uint32_t kModeMask = psr::MODE_MASK;
constexpr uint32_t kModeUser = psr::MODE_USR;
constexpr uint32_t kModeFiq = psr::MODE_FIQ;
constexpr uint32_t kModeIrq = psr::MODE_IRQ;
constexpr uint32_t kModeSvc = psr::MODE_SVC;
constexpr uint32_t kModeAbort = psr::MODE_ABT;
constexpr uint32_t kModeUndef = psr::MODE_UND;
constexpr uint32_t kModeSystem = psr::MODE_SYS;
constexpr uint32_t kThumb = psr::T;
constexpr uint32_t kF = psr::F;
constexpr uint32_t kI = psr::I;

// Vector offsets.
constexpr uint32_t kVectorPrefetchAbort = 0x0C;
constexpr uint32_t kVectorDataAbort = 0x10;
constexpr uint32_t kVectorIrq = 0x18;
constexpr uint32_t kVectorFiq = 0x1C;

inline int regId(unsigned n) {
    if (n < 13) return UC_ARM_REG_R0 + int(n);
    if (n == 13) return UC_ARM_REG_SP;
    if (n == 14) return UC_ARM_REG_LR;
    return UC_ARM_REG_PC;
}

// The ARM condition field against the flags of a CPSR.
inline bool conditionPasses(uint32_t cond, uint32_t cpsr) {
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

inline bool decodeCoproc(uint32_t w, CoprocInsn& out) {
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

} // namespace sim::arm
