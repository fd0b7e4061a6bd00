// I2S controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(I2S_BASE, 0x40400000)

REGS_REG(i2s, I2S_BASE, SACR0, 0x00)
REGS_REG(i2s, I2S_BASE, SACR1, 0x04)
REGS_REG(i2s, I2S_BASE, SASR0, 0x0C)
REGS_REG(i2s, I2S_BASE, SAIMR, 0x14)
REGS_REG(i2s, I2S_BASE, SAICR, 0x18)
REGS_REG(i2s, I2S_BASE, SADIV, 0x60)
REGS_REG(i2s, I2S_BASE, SADR,  0x80)

REGS_CONST(pxa::i2s, I2S, SASR0_TNF,   REGS_BIT(0))
REGS_CONST(pxa::i2s, I2S, SADIV_RESET, 0x1A)
// clang-format on
