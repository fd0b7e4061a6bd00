// DMA controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(DMAC_BASE, 0x40000000)

// Channel status, one word per channel.
REGS_ARRAY(dma, DMAC_BASE, DCSR, 0x000, 4)
REGS_REG(dma, DMAC_BASE, DALGN, 0x0A0)
REGS_REG(dma, DMAC_BASE, DPCSR, 0x0A4)
// Request status 0..2.
REGS_ARRAY(dma, DMAC_BASE, DRQSR, 0x0E0, 4)
REGS_REG(dma, DMAC_BASE, DINT, 0x0F0)
// Request-to-channel map: requests 0..63, then 64..74 (PXA27x) apart.
REGS_ARRAY2(dma, DMAC_BASE, DRCMR, 0x100, 4, 64, 0x1100)
// Each channel's descriptor registers, 16 bytes per channel.
REGS_ARRAY(dma, DMAC_BASE, DDADR, 0x200, 0x10)
REGS_ARRAY(dma, DMAC_BASE, DSADR, 0x204, 0x10)
REGS_ARRAY(dma, DMAC_BASE, DTADR, 0x208, 0x10)
REGS_ARRAY(dma, DMAC_BASE, DCMD,  0x20C, 0x10)

REGS_CONST(pxa::dma, DMA, CHANNELS_27X, 32)
REGS_CONST(pxa::dma, DMA, CHANNELS_26X, 16)
REGS_CONST(pxa::dma, DMA, REQUESTS_27X, 75)
REGS_CONST(pxa::dma, DMA, DCSR_BUSERRINTR,  REGS_BIT(0))
REGS_CONST(pxa::dma, DMA, DCSR_STARTINTR,   REGS_BIT(1))
REGS_CONST(pxa::dma, DMA, DCSR_ENDINTR,     REGS_BIT(2))
REGS_CONST(pxa::dma, DMA, DCSR_STOPINTR,    REGS_BIT(3))
REGS_CONST(pxa::dma, DMA, DCSR_STOPIRQEN,   REGS_BIT(29))
REGS_CONST(pxa::dma, DMA, DCSR_NODESCFETCH, REGS_BIT(30))
REGS_CONST(pxa::dma, DMA, DCSR_RUN,         REGS_BIT(31))
REGS_CONST(pxa::dma, DMA, DDADR_STOP,       REGS_BIT(0)) // the channel stops after this descriptor
// clang-format on
