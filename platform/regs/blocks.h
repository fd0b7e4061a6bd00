// The on-chip blocks of the PXA27x and PXA26x that have no header of their own, and the decoding
// window every block has.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

// Every on-chip block decodes a 64 KB window of its megabyte.
constexpr uint32_t BLOCK_WINDOW = 0x10000;

// Blocks the simulated handheld keeps as plain registers.
constexpr uint32_t I2C_BASE = 0x40300000;
constexpr uint32_t AC97_BASE = 0x40500000;
constexpr uint32_t FICP_BASE = 0x40800000;
constexpr uint32_t RTC_BASE = 0x40900000;
constexpr uint32_t MMC_BASE = 0x41100000;
constexpr uint32_t KEYPAD_BASE = 0x41500000; // PXA27x (the ASSP's place on the PXA26x)

} // namespace pxa
