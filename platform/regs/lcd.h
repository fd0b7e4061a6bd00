// LCD controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t LCD_BASE = 0x44000000;

namespace lcd {
constexpr uint32_t LCCR0 = 0x00, LCCR1 = 0x04, LCCR2 = 0x08, LCCR3 = 0x0C, LCCR4 = 0x10,
                   LCCR5 = 0x14, FBR0 = 0x20, LCSR1 = 0x34, LCSR0 = 0x38, LIIDR = 0x3C,
                   TRGBR = 0x40, TCR = 0x44, OVL1C1 = 0x50, OVL1C2 = 0x60, OVL2C1 = 0x70,
                   OVL2C2 = 0x80, CCR = 0x90, CMDCR = 0x100, PRSR = 0x104, FBR5 = 0x110,
                   FBR6 = 0x114;
constexpr uint32_t FBR_COUNT_LOW = 5; // FBR0..FBR4 at FBR0 + 4n
// DMA channel n (0..6): descriptor address, source, id and command.
constexpr uint32_t FDADR0 = 0x200, FSADR0 = 0x204, FIDR0 = 0x208, LDCMD0 = 0x20C;
constexpr uint32_t CHANNEL_STRIDE = 0x10;
constexpr unsigned CHANNELS_27X = 7, CHANNELS_26X = 2;
constexpr uint32_t LCCR0_ENB = 1u << 0, LCCR0_LDM = 1u << 3, LCCR0_SFM = 1u << 4,
                   LCCR0_IUM = 1u << 5, LCCR0_EFM = 1u << 6, LCCR0_PAS = 1u << 7,
                   LCCR0_QDM = 1u << 10, LCCR0_BM = 1u << 20, LCCR0_OUM = 1u << 21;
constexpr uint32_t LCCR3_VSP = 1u << 20, LCCR3_HSP = 1u << 21;
constexpr uint32_t LCCR3_BPP_SHIFT = 24;
constexpr uint32_t BPP_16 = 4; // BPP field value for 16 bits per pixel
} // namespace lcd

} // namespace pxa
