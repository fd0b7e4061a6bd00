// LCD controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(LCD_BASE, 0x44000000)

REGS_REG(lcd, LCD_BASE, LCCR0,  0x00)
REGS_REG(lcd, LCD_BASE, LCCR1,  0x04)
REGS_REG(lcd, LCD_BASE, LCCR2,  0x08)
REGS_REG(lcd, LCD_BASE, LCCR3,  0x0C)
REGS_REG(lcd, LCD_BASE, LCCR4,  0x10)
REGS_REG(lcd, LCD_BASE, LCCR5,  0x14)
// FBR0..FBR4, then FBR5 and FBR6 (PXA27x) apart.
REGS_ARRAY2(lcd, LCD_BASE, FBR, 0x20, 4, 5, 0x110)
REGS_REG(lcd, LCD_BASE, LCSR1,  0x34)
REGS_REG(lcd, LCD_BASE, LCSR0,  0x38)
REGS_REG(lcd, LCD_BASE, LIIDR,  0x3C)
REGS_REG(lcd, LCD_BASE, TRGBR,  0x40)
REGS_REG(lcd, LCD_BASE, TCR,    0x44)
REGS_REG(lcd, LCD_BASE, OVL1C1, 0x50)
REGS_REG(lcd, LCD_BASE, OVL1C2, 0x60)
REGS_REG(lcd, LCD_BASE, OVL2C1, 0x70)
REGS_REG(lcd, LCD_BASE, OVL2C2, 0x80)
REGS_REG(lcd, LCD_BASE, CCR,    0x90)
REGS_REG(lcd, LCD_BASE, CMDCR,  0x100)
REGS_REG(lcd, LCD_BASE, PRSR,   0x104)
// DMA channel n (0..6): descriptor address, source, id and command.
REGS_ARRAY(lcd, LCD_BASE, FDADR, 0x200, 0x10)
REGS_ARRAY(lcd, LCD_BASE, FSADR, 0x204, 0x10)
REGS_ARRAY(lcd, LCD_BASE, FIDR,  0x208, 0x10)
REGS_ARRAY(lcd, LCD_BASE, LDCMD, 0x20C, 0x10)

REGS_CONST(pxa::lcd, LCD, FBR_COUNT_LOW, 5) // FBR0..FBR4
REGS_CONST(pxa::lcd, LCD, CHANNEL_STRIDE, 0x10)
REGS_CONST(pxa::lcd, LCD, CHANNELS_27X, 7)
REGS_CONST(pxa::lcd, LCD, CHANNELS_26X, 2)
REGS_CONST(pxa::lcd, LCD, LCCR0_ENB, REGS_BIT(0))
REGS_CONST(pxa::lcd, LCD, LCCR0_LDM, REGS_BIT(3))
REGS_CONST(pxa::lcd, LCD, LCCR0_SFM, REGS_BIT(4))
REGS_CONST(pxa::lcd, LCD, LCCR0_IUM, REGS_BIT(5))
REGS_CONST(pxa::lcd, LCD, LCCR0_EFM, REGS_BIT(6))
REGS_CONST(pxa::lcd, LCD, LCCR0_PAS, REGS_BIT(7))
REGS_CONST(pxa::lcd, LCD, LCCR0_QDM, REGS_BIT(10))
REGS_CONST(pxa::lcd, LCD, LCCR0_BM,  REGS_BIT(20))
REGS_CONST(pxa::lcd, LCD, LCCR0_OUM, REGS_BIT(21))
REGS_CONST(pxa::lcd, LCD, LCCR3_VSP, REGS_BIT(20))
REGS_CONST(pxa::lcd, LCD, LCCR3_HSP, REGS_BIT(21))
REGS_CONST(pxa::lcd, LCD, LCCR3_BPP_SHIFT, 24)
REGS_CONST(pxa::lcd, LCD, BPP_16, 4) // BPP field value for 16 bits per pixel
// clang-format on
