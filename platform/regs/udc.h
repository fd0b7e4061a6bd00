// USB device controller of the PXA27x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t UDC_BASE = 0x40600000;

namespace udc {
constexpr uint32_t UDCCR = 0x00, UDCICR0 = 0x04, UDCICR1 = 0x08, UDCISR0 = 0x0C, UDCISR1 = 0x10,
                   UDCFNR = 0x14, UDCOTGICR = 0x18, UDCOTGISR = 0x1C, UP2OCR = 0x20, UP3OCR = 0x24;
} // namespace udc

} // namespace pxa
