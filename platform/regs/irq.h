// Interrupt controller of the PXA27x and PXA26x: registers and source numbers.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t ICU_BASE = 0x40D00000;

namespace icu {
constexpr uint32_t ICIP = 0x00, ICMR = 0x04, ICLR = 0x08, ICFP = 0x0C, ICPR = 0x10, ICCR = 0x14,
                   ICHP = 0x18, IPR0 = 0x1C; // IPR0..IPR31 at IPR0 + 4n
constexpr uint32_t ICIP2 = 0x9C, ICMR2 = 0xA0, ICLR2 = 0xA4, ICFP2 = 0xA8, ICPR2 = 0xAC,
                   IPR32 = 0xB0; // IPR32..IPR39 at IPR32 + 4(n - 32)
constexpr uint32_t ICCR_DIM = 1u << 0;
constexpr uint32_t IPR_VAL = 1u << 31;
constexpr uint32_t ICHP_VAL_IRQ = 1u << 31, ICHP_VAL_FIQ = 1u << 15;
} // namespace icu

// Interrupt source numbers (bit n of ICPR, n - 32 of ICPR2).
namespace irq {
constexpr unsigned SSP3 = 0, MSL = 1, USBH2 = 2, USBH1 = 3, KEYPAD = 4, MEMSTK = 5, PWRI2C = 6,
                   OST_4_11 = 7, GPIO0 = 8, GPIO1 = 9, GPIO_X = 10, USBC = 11, PMU = 12, I2S = 13,
                   AC97 = 14, USIM = 15, SSP2 = 16, LCD = 17, I2C = 18, ICP = 19, STUART = 20,
                   BTUART = 21, FFUART = 22, MMC = 23, SSP1 = 24, DMA = 25, OST0 = 26, RTC_HZ = 30,
                   RTC_ALARM = 31, TPM = 32, CAMERA = 33;
constexpr unsigned HWUART_26X = 7, ASSP_26X = 15, NSSP_26X = 16; // PXA26x sources
constexpr unsigned COUNT_27X = 34, COUNT_26X = 32;
} // namespace irq

} // namespace pxa
