// Clock manager of the PXA27x and PXA26x (CCCR, CKEN, OSCC, CCSR).
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(CLKMGR_BASE, 0x41300000)

REGS_REG(clk, CLKMGR_BASE, CCCR, 0x00)
REGS_REG(clk, CLKMGR_BASE, CKEN, 0x04)
REGS_REG(clk, CLKMGR_BASE, OSCC, 0x08)
REGS_REG(clk, CLKMGR_BASE, CCSR, 0x0C)

REGS_CONST(pxa::clk, CLK, CCCR_A,     REGS_BIT(25))
REGS_CONST(pxa::clk, CLK, CCSR_CPLCK, REGS_BIT(29))
REGS_CONST(pxa::clk, CLK, CCSR_PPLCK, REGS_BIT(28))
REGS_CONST(pxa::clk, CLK, OSCC_OOK,   REGS_BIT(0))
REGS_CONST(pxa::clk, CLK, OSCC_OON,   REGS_BIT(1))
// CKEN bits (PXA27x)
REGS_CONST(pxa::clk, CLK, CKEN_PWM0,   REGS_BIT(0))
REGS_CONST(pxa::clk, CLK, CKEN_PWM1,   REGS_BIT(1))
REGS_CONST(pxa::clk, CLK, CKEN_AC97,   REGS_BIT(2))
REGS_CONST(pxa::clk, CLK, CKEN_SSP2,   REGS_BIT(3))
REGS_CONST(pxa::clk, CLK, CKEN_SSP3,   REGS_BIT(4))
REGS_CONST(pxa::clk, CLK, CKEN_STUART, REGS_BIT(5))
REGS_CONST(pxa::clk, CLK, CKEN_FFUART, REGS_BIT(6))
REGS_CONST(pxa::clk, CLK, CKEN_BTUART, REGS_BIT(7))
REGS_CONST(pxa::clk, CLK, CKEN_I2S,    REGS_BIT(8))
REGS_CONST(pxa::clk, CLK, CKEN_OSTIM,  REGS_BIT(9))
REGS_CONST(pxa::clk, CLK, CKEN_USBH,   REGS_BIT(10))
REGS_CONST(pxa::clk, CLK, CKEN_USBC,   REGS_BIT(11))
REGS_CONST(pxa::clk, CLK, CKEN_MMC,    REGS_BIT(12))
REGS_CONST(pxa::clk, CLK, CKEN_ICP,    REGS_BIT(13))
REGS_CONST(pxa::clk, CLK, CKEN_I2C,    REGS_BIT(14))
REGS_CONST(pxa::clk, CLK, CKEN_PWI2C,  REGS_BIT(15))
REGS_CONST(pxa::clk, CLK, CKEN_LCD,    REGS_BIT(16))
REGS_CONST(pxa::clk, CLK, CKEN_MSL,    REGS_BIT(17))
REGS_CONST(pxa::clk, CLK, CKEN_USIM,   REGS_BIT(18))
REGS_CONST(pxa::clk, CLK, CKEN_KEYB,   REGS_BIT(19))
REGS_CONST(pxa::clk, CLK, CKEN_SRAM,   REGS_BIT(20))
REGS_CONST(pxa::clk, CLK, CKEN_MSTICK, REGS_BIT(21))
REGS_CONST(pxa::clk, CLK, CKEN_MEMCLK, REGS_BIT(22))
REGS_CONST(pxa::clk, CLK, CKEN_SSP1,   REGS_BIT(23))
REGS_CONST(pxa::clk, CLK, CKEN_QCIF,   REGS_BIT(24))
// clang-format on
