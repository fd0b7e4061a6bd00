// Power manager of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(PWR_BASE, 0x40F00000)

REGS_REG(pwr, PWR_BASE, PMCR,  0x00)
REGS_REG(pwr, PWR_BASE, PSSR,  0x04)
REGS_REG(pwr, PWR_BASE, PSPR,  0x08)
REGS_REG(pwr, PWR_BASE, PWER,  0x0C)
REGS_REG(pwr, PWR_BASE, PRER,  0x10)
REGS_REG(pwr, PWR_BASE, PFER,  0x14)
REGS_REG(pwr, PWR_BASE, PEDR,  0x18)
REGS_REG(pwr, PWR_BASE, PCFR,  0x1C)
// Sleep state of GPIO banks 0..3.
REGS_ARRAY(pwr, PWR_BASE, PGSR, 0x20, 4)
REGS_REG(pwr, PWR_BASE, RCSR,  0x30)
REGS_REG(pwr, PWR_BASE, PSLR,  0x34)
REGS_REG(pwr, PWR_BASE, PSTR,  0x38)
REGS_REG(pwr, PWR_BASE, PVCR,  0x40)
REGS_REG(pwr, PWR_BASE, PUCR,  0x4C)
REGS_REG(pwr, PWR_BASE, PKWR,  0x50)
REGS_REG(pwr, PWR_BASE, PKSR,  0x54)
// Power manager I2C command words 0..31.
REGS_ARRAY(pwr, PWR_BASE, PCMD, 0x80, 4)
// PXA26x: the power manager fast-sleep wake-up register at PSLR's place.
REGS_ALIAS(pwr, PMFW_26X, PSLR)

REGS_CONST(pxa::pwr, PWR, RCSR_HWR, REGS_BIT(0))
// clang-format on
