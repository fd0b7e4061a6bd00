// Register map of the ASIC3 companion chip (part of platform/regs/). Registers are 16 bits wide;
// offsets are given for a bus shift of 2 (one register per 32-bit word).
// On a board with bus shift s, register r sits at base + (r >> (2 - s)).
#pragma once

#include <cstdint>

namespace asic3 {

// GPIO banks A..D: bank b at GPIO_BANK_A + b * GPIO_BANK_STRIDE.
constexpr uint32_t GPIO_BANK_A = 0x000, GPIO_BANK_STRIDE = 0x100;
constexpr uint32_t GPIO_MASK = 0x00, GPIO_DIRECTION = 0x04, GPIO_OUT = 0x08,
                   GPIO_TRIGGER_TYPE = 0x0C, GPIO_EDGE_TRIGGER = 0x10, GPIO_LEVEL_TRIGGER = 0x14,
                   GPIO_SLEEP_MASK = 0x18, GPIO_SLEEP_OUT = 0x1C, GPIO_BATT_FAULT_OUT = 0x20,
                   GPIO_INT_STATUS = 0x24, GPIO_ALT_FUNCTION = 0x28, GPIO_SLEEP_CONF = 0x2C,
                   GPIO_STATUS = 0x30;

constexpr uint32_t SD_GLUE_BASE = 0x400;
constexpr uint32_t SD_CONFIG_ADDR0 = 0x420, SD_CONFIG_ADDR1 = 0x424;
constexpr uint32_t PWM0_BASE = 0x500, PWM1_BASE = 0x600;
constexpr uint32_t PWM_TIMEBASE = 0x00, PWM_PERIODTIME = 0x04, PWM_DUTYTIME = 0x08;
constexpr uint32_t LED0_BASE = 0x700, LED1_BASE = 0x800, LED2_BASE = 0x900;
constexpr uint32_t LED_TIMEBASE = 0x00, LED_PERIODTIME = 0x04, LED_DUTYTIME = 0x08,
                   LED_AUTOSTOPCOUNT = 0x0C;
constexpr uint32_t CLOCK_CDEX = 0xA00, CLOCK_SEL = 0xA04;
// Interrupt controller: global mask (bit 0 enables the chip's interrupt
// output), pending banks (bit b: GPIO bank b), and two configuration words.
constexpr uint32_t INTR_INT_MASK = 0xB00, INTR_P_INT_STAT = 0xB04, INTR_INT_CPS = 0xB08,
                   INTR_INT_TBS = 0xB0C;
constexpr uint32_t INTMASK_GINTMASK = 1u << 0;
constexpr uint32_t OWM_BASE = 0xC00;
constexpr uint32_t OWM_CMD = 0xC00, OWM_DAT = 0xC04, OWM_INTR = 0xC08, OWM_INTEN = 0xC0C,
                   OWM_CDIV = 0xC10;
constexpr uint32_t HWPROTECT = 0x1000; // 24 bytes of text
constexpr uint32_t HWPROTECT_BYTES = 24;
constexpr uint32_t EXTCF_SELECT = 0x1100, EXTCF_RESET = 0x1104;

constexpr uint32_t REGISTER_SPACE = 0x2000; // at bus shift 2
constexpr unsigned GPIO_COUNT = 64;

} // namespace asic3
