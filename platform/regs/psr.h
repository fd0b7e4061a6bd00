// The ARM program status register (CPSR, SPSR): the mode field and the
// interrupt mask and Thumb bits, with the names of the ARM architecture
// reference manual.
//
// Part of the register map (platform/regs/): numbers and bits defined once.
#pragma once

#include <cstdint>

namespace psr {

constexpr uint32_t MODE_MASK = 0x1F;
constexpr uint32_t MODE_USR = 0x10;
constexpr uint32_t MODE_FIQ = 0x11;
constexpr uint32_t MODE_IRQ = 0x12;
constexpr uint32_t MODE_SVC = 0x13;
constexpr uint32_t MODE_ABT = 0x17;
constexpr uint32_t MODE_UND = 0x1B;
constexpr uint32_t MODE_SYS = 0x1F;
constexpr uint32_t T = 0x20; // Thumb state
constexpr uint32_t F = 0x40; // FIQ masked
constexpr uint32_t I = 0x80; // IRQ masked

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
