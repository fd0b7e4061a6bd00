// PXA power manager: sleep and wake-up configuration, the GPIO sleep states
// (PGSR0..PGSR3), reset status and the voltage-change command registers.
// Status registers are write-one-to-clear (PSSR, PEDR, RCSR, PKSR); the
// others hold what is written. Sleep modes are not entered.
#pragma once

#include <cstdint>
#include <map>

#include "sim/hw/devices/block.h"

namespace sim {

class PowerManager : public Pxa32Block {
  public:
    explicit PowerManager(bool pxa27x);
    void reset() override;

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    bool known(uint32_t off) const;
    bool pxa27x_;
    std::map<uint32_t, uint32_t> regs_;
};

} // namespace sim
