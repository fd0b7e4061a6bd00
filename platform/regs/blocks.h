// The on-chip blocks of the PXA27x and PXA26x that have no header of their own, and the decoding
// window every block has.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/dma.h"
#include "platform/regs/regdef.h"
#include "platform/regs/ssp.h"

// clang-format off
// The on-chip registers lie in the 64 MB from the DMA controller's block up.
REGS_BLOCK(REGISTER_SPACE, DMAC_BASE)
// Every on-chip block decodes a 64 KB window of its megabyte.
REGS_CONST(pxa, PXA, BLOCK_WINDOW, 0x10000)

// Blocks the simulated handheld keeps as plain registers.
REGS_BLOCK(I2C_BASE,    0x40300000)
REGS_BLOCK(AC97_BASE,   0x40500000)
REGS_BLOCK(FICP_BASE,   0x40800000)
REGS_BLOCK(RTC_BASE,    0x40900000)
REGS_BLOCK(MMC_BASE,    0x41100000)
REGS_BLOCK(KEYPAD_BASE, ASSP_BASE) // PXA27x (the ASSP's place on the PXA26x)
// clang-format on
