// PWM units of the PXA27x and PXA26x: two per block, the second at +0x10 (PXA27x).
//
// Part of the register map (platform/regs/, the form in regdef.h): addresses
// and bits defined once, with the names of the processor's developer manual,
// for the program, the simulated handheld and the ARM code alike.
#pragma once

#include "platform/regs/regdef.h"

// clang-format off
REGS_BLOCK(PWM0_BASE, 0x40B00000) // PWM2 at +0x10 on the PXA27x
REGS_BLOCK(PWM1_BASE, 0x40C00000) // PWM3 at +0x10 on the PXA27x

// The layout of a unit, offsets from the unit's base.
REGS_LAYOUT(pwm, PWM, PWM_CTRL,   0x00)
REGS_LAYOUT(pwm, PWM, PWM_PWDUTY, 0x04)
REGS_LAYOUT(pwm, PWM, PWM_PERVAL, 0x08)
REGS_CONST(pxa::pwm, PWM, UNIT_STRIDE, 0x10)
// clang-format on

#ifndef __ASSEMBLER__
namespace pxa {
// PWM n (0..3): PWM0 and PWM1 in blocks of their own, PWM2 and PWM3 in the
// second half of each.
constexpr uint32_t pwmUnit(unsigned n) {
    return (n % 2 ? PWM1_BASE : PWM0_BASE) + n / 2 * pwm::UNIT_STRIDE;
}
constexpr uint32_t PWM_CTRL(unsigned n) {
    return pwmUnit(n) + pwm::PWM_CTRL;
}
constexpr uint32_t PWM_PWDUTY(unsigned n) {
    return pwmUnit(n) + pwm::PWM_PWDUTY;
}
constexpr uint32_t PWM_PERVAL(unsigned n) {
    return pwmUnit(n) + pwm::PWM_PERVAL;
}
} // namespace pxa
#endif
