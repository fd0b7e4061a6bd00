// UARTs of the PXA27x and PXA26x (16550 compatible, registers 32 bits apart).
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t FFUART_BASE = 0x40100000;
constexpr uint32_t BTUART_BASE = 0x40200000;
constexpr uint32_t STUART_BASE = 0x40700000;
constexpr uint32_t HWUART_BASE = 0x41600000; // PXA26x

namespace uart {
constexpr uint32_t RBR = 0x00, THR = 0x00, DLL = 0x00, IER = 0x04, DLH = 0x04, IIR = 0x08,
                   FCR = 0x08, LCR = 0x0C, MCR = 0x10, LSR = 0x14, MSR = 0x18, SPR = 0x1C,
                   ISR = 0x20, FOR = 0x24, ABR = 0x28, ACR = 0x2C;
constexpr uint32_t LCR_DLAB = 1u << 7;
constexpr uint32_t IER_RAVIE = 1u << 0, IER_TIE = 1u << 1, IER_UUE = 1u << 6;
constexpr uint32_t FCR_TRFIFOE = 1u << 0;
constexpr uint32_t IIR_NOINT = 0x01, IIR_THRE = 0x02, IIR_RDA = 0x04, IIR_FIFOES = 0xC0;
constexpr uint32_t LSR_DR = 1u << 0, LSR_THRE = 1u << 5, LSR_TEMT = 1u << 6;
constexpr uint32_t CLOCK_HZ = 14745600;
} // namespace uart

} // namespace pxa
