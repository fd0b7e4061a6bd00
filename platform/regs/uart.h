// UARTs of the PXA27x and PXA26x (16550 compatible, registers 32 bits apart).
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(FFUART_BASE, 0x40100000)
REGS_BLOCK(BTUART_BASE, 0x40200000)
REGS_BLOCK(STUART_BASE, 0x40700000)
REGS_BLOCK(HWUART_BASE, 0x41600000) // PXA26x

// The layout of a port, offsets from the port's base. The divisor latches
// (LCR_DLAB set) and the write-only registers share the places of others.
REGS_LAYOUT(uart, UART, RBR, 0x00)
REGS_LAYOUT_ALIAS(uart, UART, THR, RBR)
REGS_LAYOUT_ALIAS(uart, UART, DLL, RBR)
REGS_LAYOUT(uart, UART, IER, 0x04)
REGS_LAYOUT_ALIAS(uart, UART, DLH, IER)
REGS_LAYOUT(uart, UART, IIR, 0x08)
REGS_LAYOUT_ALIAS(uart, UART, FCR, IIR)
REGS_LAYOUT(uart, UART, LCR, 0x0C)
REGS_LAYOUT(uart, UART, MCR, 0x10)
REGS_LAYOUT(uart, UART, LSR, 0x14)
REGS_LAYOUT(uart, UART, MSR, 0x18)
REGS_LAYOUT(uart, UART, SPR, 0x1C)
REGS_LAYOUT(uart, UART, ISR, 0x20)
REGS_LAYOUT(uart, UART, FOR, 0x24)
REGS_LAYOUT(uart, UART, ABR, 0x28)
REGS_LAYOUT(uart, UART, ACR, 0x2C)

REGS_CONST(pxa::uart, UART, LCR_DLAB,    REGS_BIT(7))
REGS_CONST(pxa::uart, UART, IER_RAVIE,   REGS_BIT(0))
REGS_CONST(pxa::uart, UART, IER_TIE,     REGS_BIT(1))
REGS_CONST(pxa::uart, UART, IER_UUE,     REGS_BIT(6))
REGS_CONST(pxa::uart, UART, FCR_TRFIFOE, REGS_BIT(0))
REGS_CONST(pxa::uart, UART, IIR_NOINT,   0x01)
REGS_CONST(pxa::uart, UART, IIR_THRE,    0x02)
REGS_CONST(pxa::uart, UART, IIR_RDA,     0x04)
REGS_CONST(pxa::uart, UART, IIR_FIFOES,  0xC0)
REGS_CONST(pxa::uart, UART, LSR_DR,      REGS_BIT(0))
REGS_CONST(pxa::uart, UART, LSR_THRE,    REGS_BIT(5))
REGS_CONST(pxa::uart, UART, LSR_TEMT,    REGS_BIT(6))
REGS_CONST(pxa::uart, UART, CLOCK_HZ,    14745600)

// The registers of each port by the port's prefix: FFRBR, BTLCR, STISR, ...
#define PXA_UART_PORT(P, base) \
    REGS_AT(P##RBR, base, uart, UART, RBR) REGS_AT_ALIAS(P##THR, P##RBR) \
    REGS_AT_ALIAS(P##DLL, P##RBR)          REGS_AT(P##IER, base, uart, UART, IER) \
    REGS_AT_ALIAS(P##DLH, P##IER)          REGS_AT(P##IIR, base, uart, UART, IIR) \
    REGS_AT_ALIAS(P##FCR, P##IIR)          REGS_AT(P##LCR, base, uart, UART, LCR) \
    REGS_AT(P##MCR, base, uart, UART, MCR) REGS_AT(P##LSR, base, uart, UART, LSR) \
    REGS_AT(P##MSR, base, uart, UART, MSR) REGS_AT(P##SPR, base, uart, UART, SPR) \
    REGS_AT(P##ISR, base, uart, UART, ISR) REGS_AT(P##FOR, base, uart, UART, FOR) \
    REGS_AT(P##ABR, base, uart, UART, ABR) REGS_AT(P##ACR, base, uart, UART, ACR)
PXA_UART_PORT(FF, FFUART_BASE)
PXA_UART_PORT(BT, BTUART_BASE)
PXA_UART_PORT(ST, STUART_BASE)
PXA_UART_PORT(HW, HWUART_BASE)
#undef PXA_UART_PORT
// clang-format on
