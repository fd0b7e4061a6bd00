// Power manager of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t PWR_BASE = 0x40F00000;

namespace pwr {
constexpr uint32_t PMCR = 0x00, PSSR = 0x04, PSPR = 0x08, PWER = 0x0C, PRER = 0x10, PFER = 0x14,
                   PEDR = 0x18, PCFR = 0x1C, PGSR0 = 0x20, PGSR1 = 0x24, PGSR2 = 0x28, PGSR3 = 0x2C,
                   RCSR = 0x30, PSLR = 0x34, PSTR = 0x38, PVCR = 0x40, PUCR = 0x4C, PKWR = 0x50,
                   PKSR = 0x54, PCMD0 = 0x80;
constexpr uint32_t PMFW_26X = 0x34;
constexpr uint32_t RCSR_HWR = 1u << 0;
} // namespace pwr

} // namespace pxa
