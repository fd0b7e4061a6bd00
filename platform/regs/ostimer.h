// OS timer of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t OST_BASE = 0x40A00000;

namespace ost {
constexpr uint32_t OSMR0 = 0x00, OSMR1 = 0x04, OSMR2 = 0x08, OSMR3 = 0x0C, OSCR0 = 0x10,
                   OSSR = 0x14, OWER = 0x18, OIER = 0x1C, OSNR = 0x20;
constexpr uint32_t OSCR4 = 0x40, OSMR4 = 0x80, OMCR4 = 0xC0; // channels 4..11 (PXA27x)
constexpr uint32_t OWER_WME = 1u << 0;
constexpr uint64_t HZ_27X = 3250000, HZ_26X = 3686400;
} // namespace ost

} // namespace pxa
