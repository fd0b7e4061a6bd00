// SSP ports of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(SSP1_BASE, 0x41000000) // the SSP of the PXA26x
REGS_BLOCK(NSSP_BASE, 0x41400000) // PXA26x
REGS_BLOCK(ASSP_BASE, 0x41500000) // PXA26x
REGS_BLOCK(SSP2_BASE, 0x41700000) // PXA27x
REGS_BLOCK(SSP3_BASE, 0x41900000) // PXA27x

// The layout of a port, offsets from the port's base.
REGS_LAYOUT(ssp, SSP, SSCR0, 0x00)
REGS_LAYOUT(ssp, SSP, SSCR1, 0x04)
REGS_LAYOUT(ssp, SSP, SSSR,  0x08)
REGS_LAYOUT(ssp, SSP, SSITR, 0x0C)
REGS_LAYOUT(ssp, SSP, SSDR,  0x10)
REGS_LAYOUT(ssp, SSP, SSTO,  0x28)
REGS_LAYOUT(ssp, SSP, SSPSP, 0x2C)
REGS_LAYOUT(ssp, SSP, SSTSA, 0x30)
REGS_LAYOUT(ssp, SSP, SSRSA, 0x34)
REGS_LAYOUT(ssp, SSP, SSTSS, 0x38)
REGS_LAYOUT(ssp, SSP, SSACD, 0x3C)

REGS_CONST(pxa::ssp, SSP, SSSR_TNF, REGS_BIT(2))

// The registers of the PXA27x ports 1..3 by the port's suffix: SSCR0_P1, ...
#define PXA_SSP_PORT(P, base) \
    REGS_AT(SSCR0_##P, base, ssp, SSP, SSCR0) REGS_AT(SSCR1_##P, base, ssp, SSP, SSCR1) \
    REGS_AT(SSSR_##P,  base, ssp, SSP, SSSR)  REGS_AT(SSITR_##P, base, ssp, SSP, SSITR) \
    REGS_AT(SSDR_##P,  base, ssp, SSP, SSDR)  REGS_AT(SSTO_##P,  base, ssp, SSP, SSTO)  \
    REGS_AT(SSPSP_##P, base, ssp, SSP, SSPSP) REGS_AT(SSTSA_##P, base, ssp, SSP, SSTSA) \
    REGS_AT(SSRSA_##P, base, ssp, SSP, SSRSA) REGS_AT(SSTSS_##P, base, ssp, SSP, SSTSS) \
    REGS_AT(SSACD_##P, base, ssp, SSP, SSACD)
PXA_SSP_PORT(P1, SSP1_BASE)
PXA_SSP_PORT(P2, SSP2_BASE)
PXA_SSP_PORT(P3, SSP3_BASE)
#undef PXA_SSP_PORT
// clang-format on
