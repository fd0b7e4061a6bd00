// OS timer of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(OST_BASE, 0x40A00000)

// Match registers 0..3, then 4..11 (PXA27x) apart.
REGS_ARRAY2(ost, OST_BASE, OSMR, 0x00, 4, 4, 0x80)
REGS_REG(ost, OST_BASE, OSCR0, 0x10)
REGS_REG(ost, OST_BASE, OSSR,  0x14)
REGS_REG(ost, OST_BASE, OWER,  0x18)
REGS_REG(ost, OST_BASE, OIER,  0x1C)
REGS_REG(ost, OST_BASE, OSNR,  0x20)
// Counters and match control of channels 4..11 (PXA27x).
REGS_ARRAY_FROM(ost, OST_BASE, OSCR, 4, 0x40, 4)
REGS_ARRAY_FROM(ost, OST_BASE, OMCR, 4, 0xC0, 4)

REGS_CONST(pxa::ost, OST, CHANNELS_27X, 12)
REGS_CONST(pxa::ost, OST, OWER_WME, REGS_BIT(0))
// clang-format on

#ifndef __ASSEMBLER__
namespace pxa::ost {
constexpr uint64_t HZ_27X = 3250000, HZ_26X = 3686400;
} // namespace pxa::ost
#endif
