// GPIO controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t GPIO_BASE = 0x40E00000;

namespace gpio {
// Banks 0..2: word n of a group at group + 4n. Bank 3 (PXA27x) at its own address.
constexpr uint32_t GPLR0 = 0x00, GPDR0 = 0x0C, GPSR0 = 0x18, GPCR0 = 0x24, GRER0 = 0x30,
                   GFER0 = 0x3C, GEDR0 = 0x48, GAFR0_L = 0x54; // GAFR0_L..GAFR2_U: 6 words
constexpr uint32_t GAFR3_L = 0x6C, GAFR3_U = 0x70;
constexpr uint32_t GPLR3 = 0x100, GPDR3 = 0x10C, GPSR3 = 0x118, GPCR3 = 0x124, GRER3 = 0x130,
                   GFER3 = 0x13C, GEDR3 = 0x148;
constexpr unsigned COUNT_27X = 121, COUNT_26X = 85; // GPIO 0..120, GPIO 0..84
} // namespace gpio

} // namespace pxa
