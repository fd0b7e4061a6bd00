// USB host controller of the PXA27x (OHCI register layout).
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t USBH_BASE = 0x4C000000;

namespace uhc {
constexpr uint32_t UHCREV = 0x00, UHCHCON = 0x04, UHCCOMS = 0x08, UHCINTS = 0x0C, UHCINTE = 0x10,
                   UHCINTD = 0x14, UHCHCCA = 0x18, UHCPCED = 0x1C, UHCCHED = 0x20, UHCCCED = 0x24,
                   UHCBHED = 0x28, UHCBCED = 0x2C, UHCDHEAD = 0x30, UHCFMI = 0x34, UHCFMR = 0x38,
                   UHCFMN = 0x3C, UHCPERS = 0x40, UHCLS = 0x44, UHCRHDA = 0x48, UHCRHDB = 0x4C,
                   UHCRHS = 0x50, UHCRHPS1 = 0x54, UHCRHPS2 = 0x58, UHCRHPS3 = 0x5C, UHCSTAT = 0x60,
                   UHCHR = 0x64, UHCHIE = 0x68, UHCHIT = 0x6C;
constexpr uint32_t REVISION = 0x10; // OHCI 1.0
constexpr uint32_t COMS_HCR = 1u << 0;
constexpr uint32_t FMI_DEFAULT = 0x27782EDF; // FSLargestDataPacket 0x2778, interval 11999
} // namespace uhc

} // namespace pxa
