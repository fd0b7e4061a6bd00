// Memory controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t MEMCTL_BASE = 0x48000000;

namespace memc {
constexpr uint32_t MDCNFG = 0x00, MDREFR = 0x04, MSC0 = 0x08, MSC1 = 0x0C, MSC2 = 0x10, MECR = 0x14,
                   SXCNFG = 0x1C, FLYCNFG = 0x20, MCMEM0 = 0x28, MCMEM1 = 0x2C, MCATT0 = 0x30,
                   MCATT1 = 0x34, MCIO0 = 0x38, MCIO1 = 0x3C, MDMRS = 0x40, BOOT_DEF = 0x44,
                   ARB_CNTL = 0x48, BSCNTR0 = 0x4C, BSCNTR1 = 0x50, LCDBSCNTR = 0x54,
                   MDMRSLP = 0x58, BSCNTR2 = 0x5C, BSCNTR3 = 0x60;
} // namespace memc

} // namespace pxa
