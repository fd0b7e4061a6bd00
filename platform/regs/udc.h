// USB device controller of the PXA27x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(UDC_BASE, 0x40600000)

REGS_REG(udc, UDC_BASE, UDCCR,     0x00)
REGS_REG(udc, UDC_BASE, UDCICR0,   0x04)
REGS_REG(udc, UDC_BASE, UDCICR1,   0x08)
REGS_REG(udc, UDC_BASE, UDCISR0,   0x0C)
REGS_REG(udc, UDC_BASE, UDCISR1,   0x10)
REGS_REG(udc, UDC_BASE, UDCFNR,    0x14)
REGS_REG(udc, UDC_BASE, UDCOTGICR, 0x18)
REGS_REG(udc, UDC_BASE, UDCOTGISR, 0x1C)
REGS_REG(udc, UDC_BASE, UP2OCR,    0x20)
REGS_REG(udc, UDC_BASE, UP3OCR,    0x24)
// clang-format on
