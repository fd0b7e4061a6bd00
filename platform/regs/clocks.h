// Clock manager of the PXA27x and PXA26x (CCCR, CKEN, OSCC, CCSR).
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t CLKMGR_BASE = 0x41300000;

namespace clk {
constexpr uint32_t CCCR = 0x00, CKEN = 0x04, OSCC = 0x08, CCSR = 0x0C;
constexpr uint32_t CCCR_A = 1u << 25;
constexpr uint32_t CCSR_CPLCK = 1u << 29, CCSR_PPLCK = 1u << 28;
constexpr uint32_t OSCC_OOK = 1u << 0, OSCC_OON = 1u << 1;
// CKEN bits (PXA27x)
constexpr uint32_t CKEN_PWM0 = 1u << 0, CKEN_PWM1 = 1u << 1, CKEN_AC97 = 1u << 2,
                   CKEN_SSP2 = 1u << 3, CKEN_SSP3 = 1u << 4, CKEN_STUART = 1u << 5,
                   CKEN_FFUART = 1u << 6, CKEN_BTUART = 1u << 7, CKEN_I2S = 1u << 8,
                   CKEN_OSTIM = 1u << 9, CKEN_USBH = 1u << 10, CKEN_USBC = 1u << 11,
                   CKEN_MMC = 1u << 12, CKEN_ICP = 1u << 13, CKEN_I2C = 1u << 14,
                   CKEN_PWI2C = 1u << 15, CKEN_LCD = 1u << 16, CKEN_MSL = 1u << 17,
                   CKEN_USIM = 1u << 18, CKEN_KEYB = 1u << 19, CKEN_SRAM = 1u << 20,
                   CKEN_MSTICK = 1u << 21, CKEN_MEMCLK = 1u << 22, CKEN_SSP1 = 1u << 23,
                   CKEN_QCIF = 1u << 24;
} // namespace clk

} // namespace pxa
