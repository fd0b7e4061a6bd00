// The ARM program status register (CPSR, SPSR): the mode field and the
// interrupt mask and Thumb bits, with the names of the ARM architecture
// reference manual.
//
// Part of the register map (platform/regs/, the form in regdef.h): numbers
// and bits defined once, for C++ and the ARM code (PSR_name there).
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_CONST(psr, PSR, MODE_MASK, 0x1F)
REGS_CONST(psr, PSR, MODE_USR,  0x10)
REGS_CONST(psr, PSR, MODE_FIQ,  0x11)
REGS_CONST(psr, PSR, MODE_IRQ,  0x12)
REGS_CONST(psr, PSR, MODE_SVC,  0x13)
REGS_CONST(psr, PSR, MODE_ABT,  0x17)
REGS_CONST(psr, PSR, MODE_UND,  0x1B)
REGS_CONST(psr, PSR, MODE_SYS,  0x1F)
REGS_CONST(psr, PSR, T, 0x20) // Thumb state
REGS_CONST(psr, PSR, F, 0x40) // FIQ masked
REGS_CONST(psr, PSR, I, 0x80) // IRQ masked
// clang-format on

#ifndef __ASSEMBLER__
namespace psr {

// The name of a mode field value, or null for a value that is no mode.
constexpr const char* modeName(uint32_t mode) {
    switch (mode) {
    case MODE_USR: return "user";
    case MODE_FIQ: return "FIQ";
    case MODE_IRQ: return "IRQ";
    case MODE_SVC: return "supervisor";
    case MODE_ABT: return "abort";
    case MODE_UND: return "undefined";
    case MODE_SYS: return "system";
    default: return nullptr;
    }
}

} // namespace psr
#endif
