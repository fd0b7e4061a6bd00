// I2S controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t I2S_BASE = 0x40400000;

namespace i2s {
constexpr uint32_t SACR0 = 0x00, SACR1 = 0x04, SASR0 = 0x0C, SAIMR = 0x14, SAICR = 0x18,
                   SADIV = 0x60, SADR = 0x80;
constexpr uint32_t SASR0_TNF = 1u << 0;
constexpr uint32_t SADIV_RESET = 0x1A;
} // namespace i2s

} // namespace pxa
