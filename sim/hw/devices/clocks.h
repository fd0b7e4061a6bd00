// PXA clock manager: core clock configuration (CCCR), clock enables (CKEN),
// the 32.768 kHz oscillator (OSCC) and, on the PXA27x, the clock status
// (CCSR) that shows the ratios the core runs at. The core's own clock
// configuration register (coprocessor 14 register 6) belongs to the
// processor model.
#pragma once

#include <cstdint>

#include "sim/hw/devices/block.h"

namespace sim {

class ClockManager : public Pxa32Block {
  public:
    explicit ClockManager(bool pxa27x);

    void reset() override;

    uint32_t cken() const { return cken_; }

    // CCSR is read-only on the chip; the simulation lets the board
    // description (and a register write) set it, so that any clock state
    // can be shown.
    void setStatus(uint32_t ccsr) { ccsr_ = ccsr; }

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;
    void restoreReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    bool pxa27x_;
    uint32_t cccr_ = 0, cken_ = 0, oscc_ = 0, ccsr_ = 0;
};

} // namespace sim
