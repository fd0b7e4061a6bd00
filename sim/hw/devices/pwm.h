// PXA PWM block: one unit at +0x00 and, on the PXA27x, a second at +0x10
// (PWM0/PWM2 share the block at 0x40B00000, PWM1/PWM3 the one at
// 0x40C00000). PWM_CTRL, PWM_PWDUTY and PWM_PERVAL hold what is written.
#pragma once

#include "platform/regs/pwm.h"
#include "sim/hw/devices/block.h"

namespace sim {

class Pwm : public PlainBlock {
  public:
    explicit Pwm(bool twoUnits) : twoUnits_(twoUnits) {}

  protected:
    uint32_t readReg(uint32_t off) override { return known(off) ? PlainBlock::readReg(off) : 0; }
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override {
        if (known(off)) PlainBlock::writeReg(off, value, mask);
    }

  private:
    bool known(uint32_t off) const {
        return off % pxa::pwm::UNIT_STRIDE <= pxa::pwm::PWM_PERVAL &&
               off < (twoUnits_ ? 2 : 1) * pxa::pwm::UNIT_STRIDE;
    }
    bool twoUnits_;
};

} // namespace sim
