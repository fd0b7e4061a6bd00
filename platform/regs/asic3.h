// Register map of the ASIC3 companion chip. Registers are 16 bits wide;
// offsets are given for a bus shift of 2 (one register per 32-bit word).
// On a board with bus shift s, register r sits at base + (r >> (2 - s)).
//
// Part of the register map (platform/regs/, the form in regdef.h): offsets
// defined once, for C++ (asic3::name) and the ARM code (ASIC3_name).
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
// GPIO banks A..D: bank b at GPIO_BANK_A + b * GPIO_BANK_STRIDE.
REGS_CONST(asic3, ASIC3, GPIO_BANK_A,      0x000)
REGS_CONST(asic3, ASIC3, GPIO_BANK_STRIDE, 0x100)
// The registers of a bank, offsets from the bank.
REGS_CONST(asic3, ASIC3, GPIO_MASK,           0x00)
REGS_CONST(asic3, ASIC3, GPIO_DIRECTION,      0x04)
REGS_CONST(asic3, ASIC3, GPIO_OUT,            0x08)
REGS_CONST(asic3, ASIC3, GPIO_TRIGGER_TYPE,   0x0C)
REGS_CONST(asic3, ASIC3, GPIO_EDGE_TRIGGER,   0x10)
REGS_CONST(asic3, ASIC3, GPIO_LEVEL_TRIGGER,  0x14)
REGS_CONST(asic3, ASIC3, GPIO_SLEEP_MASK,     0x18)
REGS_CONST(asic3, ASIC3, GPIO_SLEEP_OUT,      0x1C)
REGS_CONST(asic3, ASIC3, GPIO_BATT_FAULT_OUT, 0x20)
REGS_CONST(asic3, ASIC3, GPIO_INT_STATUS,     0x24)
REGS_CONST(asic3, ASIC3, GPIO_ALT_FUNCTION,   0x28)
REGS_CONST(asic3, ASIC3, GPIO_SLEEP_CONF,     0x2C)
REGS_CONST(asic3, ASIC3, GPIO_STATUS,         0x30)

REGS_CONST(asic3, ASIC3, SD_GLUE_BASE,    0x400)
REGS_CONST(asic3, ASIC3, SD_CONFIG_ADDR0, 0x420)
REGS_CONST(asic3, ASIC3, SD_CONFIG_ADDR1, 0x424)
// PWM units 0 and 1, LED units 0..2: unit n at its first unit's base +
// n * UNIT_STRIDE, each with the registers below.
REGS_CONST(asic3, ASIC3, PWM0_BASE, 0x500)
REGS_CONST(asic3, ASIC3, PWM1_BASE, 0x600)
REGS_CONST(asic3, ASIC3, LED0_BASE, 0x700)
REGS_CONST(asic3, ASIC3, LED1_BASE, 0x800)
REGS_CONST(asic3, ASIC3, LED2_BASE, 0x900)
REGS_CONST(asic3, ASIC3, PWM_TIMEBASE,   0x00)
REGS_CONST(asic3, ASIC3, PWM_PERIODTIME, 0x04)
REGS_CONST(asic3, ASIC3, PWM_DUTYTIME,   0x08)
REGS_CONST(asic3, ASIC3, LED_TIMEBASE,      0x00)
REGS_CONST(asic3, ASIC3, LED_PERIODTIME,    0x04)
REGS_CONST(asic3, ASIC3, LED_DUTYTIME,      0x08)
REGS_CONST(asic3, ASIC3, LED_AUTOSTOPCOUNT, 0x0C)
REGS_CONST(asic3, ASIC3, CLOCK_CDEX, 0xA00)
REGS_CONST(asic3, ASIC3, CLOCK_SEL,  0xA04)
// Interrupt controller: global mask (bit 0 enables the chip's interrupt
// output), pending banks (bit b: GPIO bank b), and two configuration words.
REGS_CONST(asic3, ASIC3, INTR_INT_MASK,   0xB00)
REGS_CONST(asic3, ASIC3, INTR_P_INT_STAT, 0xB04)
REGS_CONST(asic3, ASIC3, INTR_INT_CPS,    0xB08)
REGS_CONST(asic3, ASIC3, INTR_INT_TBS,    0xB0C)
REGS_CONST(asic3, ASIC3, INTMASK_GINTMASK, REGS_BIT(0))
REGS_CONST(asic3, ASIC3, OWM_BASE,  0xC00)
REGS_CONST(asic3, ASIC3, OWM_CMD,   0xC00)
REGS_CONST(asic3, ASIC3, OWM_DAT,   0xC04)
REGS_CONST(asic3, ASIC3, OWM_INTR,  0xC08)
REGS_CONST(asic3, ASIC3, OWM_INTEN, 0xC0C)
REGS_CONST(asic3, ASIC3, OWM_CDIV,  0xC10)
REGS_CONST(asic3, ASIC3, HWPROTECT, 0x1000) // 24 bytes of text
REGS_CONST(asic3, ASIC3, HWPROTECT_BYTES, 24)
REGS_CONST(asic3, ASIC3, EXTCF_SELECT, 0x1100)
REGS_CONST(asic3, ASIC3, EXTCF_RESET,  0x1104)

REGS_CONST(asic3, ASIC3, REGISTER_SPACE, 0x2000) // at bus shift 2
REGS_CONST(asic3, ASIC3, GPIO_COUNT, 64)
// clang-format on

#ifndef __ASSEMBLER__
namespace asic3 {

constexpr uint32_t UNIT_STRIDE = PWM1_BASE - PWM0_BASE;
static_assert(LED1_BASE - LED0_BASE == UNIT_STRIDE && LED2_BASE - LED1_BASE == UNIT_STRIDE);

// The bank register reg of GPIO bank 0..3 (A..D).
constexpr uint32_t GPIO(unsigned bank, uint32_t reg) {
    return GPIO_BANK_A + bank * GPIO_BANK_STRIDE + reg;
}
// The register reg of PWM unit 0..1 and of LED unit 0..2.
constexpr uint32_t PWM(unsigned n, uint32_t reg) {
    return PWM0_BASE + n * UNIT_STRIDE + reg;
}
constexpr uint32_t LED(unsigned n, uint32_t reg) {
    return LED0_BASE + n * UNIT_STRIDE + reg;
}

} // namespace asic3
#endif
