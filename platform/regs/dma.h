// DMA controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t DMAC_BASE = 0x40000000;

namespace dma {
constexpr uint32_t DCSR0 = 0x000, DALGN = 0x0A0, DPCSR = 0x0A4, DRQSR0 = 0x0E0, DINT = 0x0F0,
                   DRCMR0 = 0x100, DDADR0 = 0x200, DSADR0 = 0x204, DTADR0 = 0x208, DCMD0 = 0x20C,
                   DRCMR64 = 0x1100;
constexpr unsigned CHANNELS_27X = 32, CHANNELS_26X = 16;
constexpr uint32_t DCSR_BUSERRINTR = 1u << 0, DCSR_STARTINTR = 1u << 1, DCSR_ENDINTR = 1u << 2,
                   DCSR_STOPINTR = 1u << 3, DCSR_STOPIRQEN = 1u << 29, DCSR_NODESCFETCH = 1u << 30,
                   DCSR_RUN = 1u << 31;
constexpr uint32_t DDADR_STOP = 1u << 0; // the channel stops after this descriptor
} // namespace dma

} // namespace pxa
