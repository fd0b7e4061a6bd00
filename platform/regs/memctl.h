// Memory controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(MEMCTL_BASE, 0x48000000)

REGS_REG(memc, MEMCTL_BASE, MDCNFG,    0x00)
REGS_REG(memc, MEMCTL_BASE, MDREFR,    0x04)
REGS_REG(memc, MEMCTL_BASE, MSC0,      0x08)
REGS_REG(memc, MEMCTL_BASE, MSC1,      0x0C)
REGS_REG(memc, MEMCTL_BASE, MSC2,      0x10)
REGS_REG(memc, MEMCTL_BASE, MECR,      0x14)
REGS_REG(memc, MEMCTL_BASE, SXCNFG,    0x1C)
REGS_REG(memc, MEMCTL_BASE, FLYCNFG,   0x20)
REGS_REG(memc, MEMCTL_BASE, MCMEM0,    0x28)
REGS_REG(memc, MEMCTL_BASE, MCMEM1,    0x2C)
REGS_REG(memc, MEMCTL_BASE, MCATT0,    0x30)
REGS_REG(memc, MEMCTL_BASE, MCATT1,    0x34)
REGS_REG(memc, MEMCTL_BASE, MCIO0,     0x38)
REGS_REG(memc, MEMCTL_BASE, MCIO1,     0x3C)
REGS_REG(memc, MEMCTL_BASE, MDMRS,     0x40)
REGS_REG(memc, MEMCTL_BASE, BOOT_DEF,  0x44)
REGS_REG(memc, MEMCTL_BASE, ARB_CNTL,  0x48)
REGS_REG(memc, MEMCTL_BASE, BSCNTR0,   0x4C)
REGS_REG(memc, MEMCTL_BASE, BSCNTR1,   0x50)
REGS_REG(memc, MEMCTL_BASE, LCDBSCNTR, 0x54)
REGS_REG(memc, MEMCTL_BASE, MDMRSLP,   0x58)
REGS_REG(memc, MEMCTL_BASE, BSCNTR2,   0x5C)
REGS_REG(memc, MEMCTL_BASE, BSCNTR3,   0x60)
// clang-format on
