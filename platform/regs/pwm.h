// PWM units of the PXA27x and PXA26x: two per block, the second at +0x10 (PXA27x).
//
// Part of the register map (platform/regs/): addresses and bits defined once,
// with the names of the processor's developer manual, for the program and the
// simulated handheld alike.
#pragma once

#include <cstdint>

namespace pxa {

constexpr uint32_t PWM0_BASE = 0x40B00000; // PWM2 at +0x10 on the PXA27x
constexpr uint32_t PWM1_BASE = 0x40C00000; // PWM3 at +0x10 on the PXA27x

namespace pwm {
constexpr uint32_t PWM_CTRL = 0x00, PWM_PWDUTY = 0x04, PWM_PERVAL = 0x08;
constexpr uint32_t UNIT_STRIDE = 0x10;
} // namespace pwm

} // namespace pxa
