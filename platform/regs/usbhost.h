// USB host controller of the PXA27x (OHCI register layout).
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(USBH_BASE, 0x4C000000)

REGS_REG(uhc, USBH_BASE, UHCREV,   0x00)
REGS_REG(uhc, USBH_BASE, UHCHCON,  0x04)
REGS_REG(uhc, USBH_BASE, UHCCOMS,  0x08)
REGS_REG(uhc, USBH_BASE, UHCINTS,  0x0C)
REGS_REG(uhc, USBH_BASE, UHCINTE,  0x10)
REGS_REG(uhc, USBH_BASE, UHCINTD,  0x14)
REGS_REG(uhc, USBH_BASE, UHCHCCA,  0x18)
REGS_REG(uhc, USBH_BASE, UHCPCED,  0x1C)
REGS_REG(uhc, USBH_BASE, UHCCHED,  0x20)
REGS_REG(uhc, USBH_BASE, UHCCCED,  0x24)
REGS_REG(uhc, USBH_BASE, UHCBHED,  0x28)
REGS_REG(uhc, USBH_BASE, UHCBCED,  0x2C)
REGS_REG(uhc, USBH_BASE, UHCDHEAD, 0x30)
REGS_REG(uhc, USBH_BASE, UHCFMI,   0x34)
REGS_REG(uhc, USBH_BASE, UHCFMR,   0x38)
REGS_REG(uhc, USBH_BASE, UHCFMN,   0x3C)
REGS_REG(uhc, USBH_BASE, UHCPERS,  0x40)
REGS_REG(uhc, USBH_BASE, UHCLS,    0x44)
REGS_REG(uhc, USBH_BASE, UHCRHDA,  0x48)
REGS_REG(uhc, USBH_BASE, UHCRHDB,  0x4C)
REGS_REG(uhc, USBH_BASE, UHCRHS,   0x50)
// Root-hub port status, ports 1..3.
REGS_ARRAY_FROM(uhc, USBH_BASE, UHCRHPS, 1, 0x54, 4)
REGS_REG(uhc, USBH_BASE, UHCSTAT,  0x60)
REGS_REG(uhc, USBH_BASE, UHCHR,    0x64)
REGS_REG(uhc, USBH_BASE, UHCHIE,   0x68)
REGS_REG(uhc, USBH_BASE, UHCHIT,   0x6C)

REGS_CONST(pxa::uhc, UHC, PORTS, 3)
REGS_CONST(pxa::uhc, UHC, REVISION, 0x10) // OHCI 1.0
REGS_CONST(pxa::uhc, UHC, COMS_HCR, REGS_BIT(0))
REGS_CONST(pxa::uhc, UHC, FMI_DEFAULT, 0x27782EDF) // FSLargestDataPacket 0x2778, interval 11999
// clang-format on
