// GPIO controller of the PXA27x and PXA26x.
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(GPIO_BASE, 0x40E00000)

// Banks 0..2: word n of a group at group + 4n. Bank 3 (PXA27x) at its own address.
REGS_REG(gpio, GPIO_BASE, GPLR0, 0x00)
REGS_REG(gpio, GPIO_BASE, GPLR1, 0x04)
REGS_REG(gpio, GPIO_BASE, GPLR2, 0x08)
REGS_REG(gpio, GPIO_BASE, GPDR0, 0x0C)
REGS_REG(gpio, GPIO_BASE, GPDR1, 0x10)
REGS_REG(gpio, GPIO_BASE, GPDR2, 0x14)
REGS_REG(gpio, GPIO_BASE, GPSR0, 0x18)
REGS_REG(gpio, GPIO_BASE, GPSR1, 0x1C)
REGS_REG(gpio, GPIO_BASE, GPSR2, 0x20)
REGS_REG(gpio, GPIO_BASE, GPCR0, 0x24)
REGS_REG(gpio, GPIO_BASE, GPCR1, 0x28)
REGS_REG(gpio, GPIO_BASE, GPCR2, 0x2C)
REGS_REG(gpio, GPIO_BASE, GRER0, 0x30)
REGS_REG(gpio, GPIO_BASE, GRER1, 0x34)
REGS_REG(gpio, GPIO_BASE, GRER2, 0x38)
REGS_REG(gpio, GPIO_BASE, GFER0, 0x3C)
REGS_REG(gpio, GPIO_BASE, GFER1, 0x40)
REGS_REG(gpio, GPIO_BASE, GFER2, 0x44)
REGS_REG(gpio, GPIO_BASE, GEDR0, 0x48)
REGS_REG(gpio, GPIO_BASE, GEDR1, 0x4C)
REGS_REG(gpio, GPIO_BASE, GEDR2, 0x50)
REGS_REG(gpio, GPIO_BASE, GPLR3, 0x100)
REGS_REG(gpio, GPIO_BASE, GPDR3, 0x10C)
REGS_REG(gpio, GPIO_BASE, GPSR3, 0x118)
REGS_REG(gpio, GPIO_BASE, GPCR3, 0x124)
REGS_REG(gpio, GPIO_BASE, GRER3, 0x130)
REGS_REG(gpio, GPIO_BASE, GFER3, 0x13C)
REGS_REG(gpio, GPIO_BASE, GEDR3, 0x148)
// GAFR0_L, GAFR0_U, GAFR1_L, ... GAFR3_U: words 0..7, 16 pins each.
REGS_ARRAY(gpio, GPIO_BASE, GAFR, 0x54, 4)

REGS_CONST(pxa::gpio, GPIO, COUNT_27X, 121) // GPIO 0..120
REGS_CONST(pxa::gpio, GPIO, COUNT_26X, 85)  // GPIO 0..84
// clang-format on

#ifndef __ASSEMBLER__
// A group's register of bank 0..3: GPLR(bank), GPDR(bank), ... (offset in
// pxa::gpio, address in pxa).
#define PXA_GPIO_BANKED(name)                                                                      \
    namespace pxa {                                                                                \
    namespace gpio {                                                                               \
    constexpr uint32_t name(unsigned bank) {                                                       \
        return bank == 0 ? name##0 : bank == 1 ? name##1 : bank == 2 ? name##2 : name##3;          \
    }                                                                                              \
    }                                                                                              \
    constexpr uint32_t name(unsigned bank) {                                                       \
        return GPIO_BASE + gpio::name(bank);                                                       \
    }                                                                                              \
    }
PXA_GPIO_BANKED(GPLR)
PXA_GPIO_BANKED(GPDR)
PXA_GPIO_BANKED(GPSR)
PXA_GPIO_BANKED(GPCR)
PXA_GPIO_BANKED(GRER)
PXA_GPIO_BANKED(GFER)
PXA_GPIO_BANKED(GEDR)
#undef PXA_GPIO_BANKED

namespace pxa::gpio {
// Banks 0..2 of every group are consecutive words.
constexpr uint32_t BANK_STRIDE = GPLR1 - GPLR0;
static_assert(GPLR2 - GPLR1 == BANK_STRIDE && GEDR2 - GEDR1 == BANK_STRIDE);
} // namespace pxa::gpio
#endif
