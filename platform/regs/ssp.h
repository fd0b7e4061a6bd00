// SSP ports of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t SSP1_BASE = 0x41000000; // the SSP of the PXA26x
constexpr uint32_t NSSP_BASE = 0x41400000; // PXA26x
constexpr uint32_t ASSP_BASE = 0x41500000; // PXA26x
constexpr uint32_t SSP2_BASE = 0x41700000; // PXA27x
constexpr uint32_t SSP3_BASE = 0x41900000; // PXA27x

namespace ssp {
constexpr uint32_t SSCR0 = 0x00, SSCR1 = 0x04, SSSR = 0x08, SSITR = 0x0C, SSDR = 0x10, SSTO = 0x28,
                   SSPSP = 0x2C, SSTSA = 0x30, SSRSA = 0x34, SSTSS = 0x38, SSACD = 0x3C;
constexpr uint32_t SSSR_TNF = 1u << 2;
} // namespace ssp

} // namespace pxa
