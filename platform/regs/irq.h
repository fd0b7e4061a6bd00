// Interrupt controller of the PXA27x and PXA26x: registers and source numbers.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(ICU_BASE, 0x40D00000)

REGS_REG(icu, ICU_BASE, ICIP,  0x00)
REGS_REG(icu, ICU_BASE, ICMR,  0x04)
REGS_REG(icu, ICU_BASE, ICLR,  0x08)
REGS_REG(icu, ICU_BASE, ICFP,  0x0C)
REGS_REG(icu, ICU_BASE, ICPR,  0x10)
REGS_REG(icu, ICU_BASE, ICCR,  0x14)
REGS_REG(icu, ICU_BASE, ICHP,  0x18)
REGS_REG(icu, ICU_BASE, ICIP2, 0x9C)
REGS_REG(icu, ICU_BASE, ICMR2, 0xA0)
REGS_REG(icu, ICU_BASE, ICLR2, 0xA4)
REGS_REG(icu, ICU_BASE, ICFP2, 0xA8)
REGS_REG(icu, ICU_BASE, ICPR2, 0xAC)
// IPR0..IPR31, then IPR32..IPR39 (PXA27x) behind the second bank.
REGS_ARRAY2(icu, ICU_BASE, IPR, 0x1C, 4, 32, 0xB0)

REGS_CONST(pxa::icu, ICU, ICCR_DIM,     REGS_BIT(0))
REGS_CONST(pxa::icu, ICU, IPR_VAL,      REGS_BIT(31))
REGS_CONST(pxa::icu, ICU, ICHP_VAL_IRQ, REGS_BIT(31))
REGS_CONST(pxa::icu, ICU, ICHP_VAL_FIQ, REGS_BIT(15))

// Interrupt source numbers (bit n of ICPR, n - 32 of ICPR2).
REGS_CONST(pxa::irq, IRQ, SSP3,      0)
REGS_CONST(pxa::irq, IRQ, MSL,       1)
REGS_CONST(pxa::irq, IRQ, USBH2,     2)
REGS_CONST(pxa::irq, IRQ, USBH1,     3)
REGS_CONST(pxa::irq, IRQ, KEYPAD,    4)
REGS_CONST(pxa::irq, IRQ, MEMSTK,    5)
REGS_CONST(pxa::irq, IRQ, PWRI2C,    6)
REGS_CONST(pxa::irq, IRQ, OST_4_11,  7)
REGS_CONST(pxa::irq, IRQ, GPIO0,     8)
REGS_CONST(pxa::irq, IRQ, GPIO1,     9)
REGS_CONST(pxa::irq, IRQ, GPIO_X,    10)
REGS_CONST(pxa::irq, IRQ, USBC,      11)
REGS_CONST(pxa::irq, IRQ, PMU,       12)
REGS_CONST(pxa::irq, IRQ, I2S,       13)
REGS_CONST(pxa::irq, IRQ, AC97,      14)
REGS_CONST(pxa::irq, IRQ, USIM,      15)
REGS_CONST(pxa::irq, IRQ, SSP2,      16)
REGS_CONST(pxa::irq, IRQ, LCD,       17)
REGS_CONST(pxa::irq, IRQ, I2C,       18)
REGS_CONST(pxa::irq, IRQ, ICP,       19)
REGS_CONST(pxa::irq, IRQ, STUART,    20)
REGS_CONST(pxa::irq, IRQ, BTUART,    21)
REGS_CONST(pxa::irq, IRQ, FFUART,    22)
REGS_CONST(pxa::irq, IRQ, MMC,       23)
REGS_CONST(pxa::irq, IRQ, SSP1,      24)
REGS_CONST(pxa::irq, IRQ, DMA,       25)
REGS_CONST(pxa::irq, IRQ, OST0,      26)
REGS_CONST(pxa::irq, IRQ, RTC_HZ,    30)
REGS_CONST(pxa::irq, IRQ, RTC_ALARM, 31)
REGS_CONST(pxa::irq, IRQ, TPM,       32)
REGS_CONST(pxa::irq, IRQ, CAMERA,    33)
// PXA26x sources
REGS_CONST(pxa::irq, IRQ, HWUART_26X, 7)
REGS_CONST(pxa::irq, IRQ, ASSP_26X,   15)
REGS_CONST(pxa::irq, IRQ, NSSP_26X,   16)
REGS_CONST(pxa::irq, IRQ, COUNT_27X,  34)
REGS_CONST(pxa::irq, IRQ, COUNT_26X,  32)
// clang-format on
